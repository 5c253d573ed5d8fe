#include "win32/DialogFace.h"

#include <vector>

namespace {

/// Japanese UI faces, best first, after the one the layout names.
constexpr const wchar_t* FALLBACK_FACES[] = {L"Yu Gothic UI", L"Meiryo UI"};
constexpr wchar_t SUBSTITUTES_KEY[] =
    L"Software\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes";
/// Dialog units per base cell.
constexpr int UNITS_PER_CELL_WIDTH = 4;
constexpr int UNITS_PER_CELL_HEIGHT = 8;
constexpr int POINTS_PER_INCH = 72;

int CALLBACK FoundFace(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    return 0;  // one is enough
}

bool IsFaceInstalled(const std::wstring& face) {
    if (face.empty() || face.size() >= LF_FACESIZE)
        return false;
    LOGFONTW wanted{};
    wanted.lfCharSet = DEFAULT_CHARSET;
    face.copy(wanted.lfFaceName, face.size());
    bool found = false;
    HDC dc = GetDC(nullptr);
    EnumFontFamiliesExW(dc, &wanted, FoundFace, reinterpret_cast<LPARAM>(&found), 0);
    ReleaseDC(nullptr, dc);
    return found;
}

/// The face the system draws for `face` by its substitutes table, or empty.
std::wstring SubstituteOf(const std::wstring& face) {
    wchar_t value[LF_FACESIZE * 2] = {};
    DWORD size = sizeof(value);
    if (RegGetValueW(HKEY_LOCAL_MACHINE, SUBSTITUTES_KEY, face.c_str(), RRF_RT_REG_SZ, nullptr,
                     value, &size) != ERROR_SUCCESS)
        return std::wstring();
    std::wstring target(value);
    // "Face,charset" names a face for one character set.
    const size_t comma = target.find(L',');
    return comma == std::wstring::npos ? target : target.substr(0, comma);
}

int ScreenDpi() {
    HDC dc = GetDC(nullptr);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
    return dpi > 0 ? dpi : 96;
}

}  // namespace

bool IsFaceAvailable(const std::wstring& face) {
    if (IsFaceInstalled(face))
        return true;
    const std::wstring substitute = SubstituteOf(face);
    return !substitute.empty() && substitute != face && IsFaceInstalled(substitute);
}

std::wstring ChooseDialogFace(const std::wstring& preferred) {
    if (IsFaceAvailable(preferred))
        return preferred;
    for (const wchar_t* face : FALLBACK_FACES) {
        if (IsFaceAvailable(face))
            return face;
    }
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0) &&
        metrics.lfMessageFont.lfFaceName[0] != L'\0')
        return metrics.lfMessageFont.lfFaceName;
    return preferred;
}

RECT DesignPixels(const DialogTemplate& layout, int x, int y, int width, int height) {
    const int cellHeight = MulDiv(layout.fontPoints, ScreenDpi(), POINTS_PER_INCH);
    const int cellWidth = cellHeight / 2;
    auto across = [cellWidth](int units) { return MulDiv(units, cellWidth, UNITS_PER_CELL_WIDTH); };
    auto down = [cellHeight](int units) {
        return MulDiv(units, cellHeight, UNITS_PER_CELL_HEIGHT);
    };
    // Edges from edges, so neighbouring controls meet as they do in units.
    return RECT{across(x), down(y), across(x + width), down(y + height)};
}

HFONT ApplyDesignLayout(HWND dialog, const DialogTemplate& layout) {
    // The dialog manager makes the controls in the table's order, each below the ones before.
    std::vector<HWND> controls;
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        controls.push_back(child);
    if (controls.size() == layout.controls.size()) {
        for (size_t i = 0; i < controls.size(); ++i) {
            const ControlTemplate& control = layout.controls[i];
            const RECT area =
                DesignPixels(layout, control.x, control.y, control.width, control.height);
            SetWindowPos(controls[i], nullptr, area.left, area.top, area.right - area.left,
                         area.bottom - area.top, SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    const RECT client = DesignPixels(layout, 0, 0, layout.width, layout.height);
    RECT frame = client;
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_EXSTYLE)));
    SetWindowPos(dialog, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

    auto font = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
    LOGFONTW description{};
    if (!font || GetObjectW(font, sizeof(description), &description) == 0)
        return nullptr;
    // Positive: the cell's height, so a face with more room above and below its letters than
    // the layout's draws no larger than the texts' places.
    description.lfHeight = MulDiv(layout.fontPoints, ScreenDpi(), POINTS_PER_INCH);
    HFONT fitted = CreateFontIndirectW(&description);
    if (!fitted)
        return nullptr;
    for (HWND control : controls)
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(fitted), FALSE);
    return fitted;
}
