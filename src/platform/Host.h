#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The host: everything the dialog's logic needs from a window system, and nothing more. The Qt
// front end implements it over real widgets; HeadlessHost implements it over a state model and a
// manual clock for tests and the headless runner. All calls are made on the dialog's thread,
// except WakeDialogThread, which any thread may call.

/// A rectangle in client pixels: left, top, right, bottom (right and bottom exclusive).
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const Rect&) const = default;
};

/// The button face of the classic light desktop, 0xRRGGBB.
constexpr uint32_t DEFAULT_BUTTON_FACE_RGB = 0xF0F0F0;

/// Message box buttons and results (the values of the platform this program first ran on).
constexpr unsigned MB_OK = 0x0;
constexpr int IDOK = 1;

/// What the host calls back into: the dialog's logic.
class IHostClient {
  public:
    virtual ~IHostClient() = default;
    /// A timer set with SetTimer fired.
    virtual void OnTimer(unsigned id) = 0;
    /// A message posted with PostMessage is delivered, in posting order.
    virtual intptr_t OnMessage(unsigned message, uintptr_t wParam, intptr_t lParam) = 0;
    /// Work handed over from another thread (see WakeDialogThread) is waiting.
    virtual void OnWake() = 0;
};

/// The clipboard, as the trip's speed announcements use it.
class IClipboard {
  public:
    virtual ~IClipboard() = default;
    /// Replaces the clipboard's text (UTF-8). Returns false when the clipboard cannot be opened.
    virtual bool SetClipboardText(const std::string& text) = 0;
};

class IHost : public IClipboard {
  public:
    ~IHost() override = default;

    virtual void SetClient(IHostClient* client) = 0;

    // Controls by id. Texts are UTF-8. A control that does not exist reads as empty/false/0.
    virtual std::string GetText(int id) const = 0;
    virtual void SetText(int id, const std::string& text) = 0;
    virtual bool IsChecked(int id) const = 0;
    virtual void SetChecked(int id, bool checked) = 0;
    virtual bool IsEnabled(int id) const = 0;
    virtual void SetEnabled(int id, bool enabled) = 0;
    virtual bool IsReadOnly(int id) const = 0;
    virtual void SetReadOnly(int id, bool readOnly) = 0;
    virtual bool IsVisible(int id) const = 0;
    virtual void SetVisible(int id, bool visible) = 0;
    /// The pressed look of a push button (BM_SETSTATE / BM_GETSTATE).
    virtual bool IsPressed(int id) const = 0;
    virtual void SetPressed(int id, bool pressed) = 0;
    /// Tab control: selected item (-1 = none), items and their highlight.
    virtual int GetCurSel(int id) const = 0;
    virtual void SetCurSel(int id, int item) = 0;
    virtual void SetTabItems(int id, const std::vector<std::string>& items) = 0;
    virtual void SetTabHighlight(int id, int item, bool highlight) = 0;
    /// Keyboard focus to a control; raising a control above its siblings.
    virtual void SetFocus(int id) = 0;
    virtual void BringToTop(int id) = 0;
    /// Help text (tooltip) of a control; "\n" marks a line break.
    virtual void SetToolTip(int id, const std::string& text) = 0;

    // Timers. SetTimer (re)starts a periodic timer of this id and returns the id (0 on failure).
    virtual unsigned SetTimer(unsigned id, unsigned periodMs) = 0;
    virtual void KillTimer(unsigned id) = 0;

    // Posted messages, delivered later to IHostClient::OnMessage in order.
    virtual void PostMessage(unsigned message, uintptr_t wParam, intptr_t lParam) = 0;
    /// Thread-safe: asks the dialog's thread to call IHostClient::OnWake soon.
    virtual void WakeDialogThread() = 0;

    // Painting: a region of the main window, or the whole floating window, needs repainting.
    virtual void InvalidateMain(const Rect& rect) = 0;
    virtual void InvalidateInfoWindow() = 0;

    // The main window.
    virtual bool IsMinimized() const = 0;
    virtual void MinimizeNoActivate() = 0;
    virtual void RestoreMainWindow() = 0;
    /// Top-left corner of the main window on the screen.
    virtual void GetMainWindowPos(int& x, int& y) const = 0;
    /// Moves the main window (keeping its size), shows it and puts it on top.
    virtual void MoveMainWindow(int x, int y) = 0;
    /// Asks the main window to close, as WM_CLOSE does.
    virtual void CloseMainWindow() = 0;

    // The floating travel-info window.
    virtual bool CreateInfoWindow() = 0;
    virtual bool HasInfoWindow() const = 0;
    /// Places it with its top-left at (x, y), keeps its size, makes it topmost, shows it inactive.
    virtual void ShowInfoWindowAt(int x, int y) = 0;
    virtual void HideInfoWindow() = 0;
    virtual void GetInfoWindowPos(int& x, int& y) const = 0;

    /// A modal message box; returns the button pressed (IDOK).
    virtual int MessageBox(const std::string& text, const std::string& caption, unsigned type) = 0;
    /// The modal options dialog. `browser` comes in as the current choice (a radio id, 1048 to
    /// 1051, or any other value for the default browser) and goes out as the choice made; returns
    /// true for OK, false for Cancel or a closed dialog (then `browser` is left unchanged).
    virtual bool RunOptionsDialog(int& browser) = 0;
    /// Starts a program with separate arguments, never through a shell. False when it cannot.
    virtual bool LaunchProgram(const std::string& program,
                               const std::vector<std::string>& arguments) = 0;
    /// Opens a document with the desktop's default application.
    virtual bool OpenDocument(const std::string& path) = 0;
    /// True when a top-level window has exactly this title.
    virtual bool FindTopLevelWindow(const std::string& title) const = 0;
    /// The hourglass cursor while a long call runs.
    virtual void SetWaitCursor(bool wait) = 0;
    /// The desktop's button-face colour, 0xRRGGBB, as it is when asked. A host without a desktop
    /// answers the classic light grey.
    virtual uint32_t GetButtonFaceColor() const { return DEFAULT_BUTTON_FACE_RGB; }
};
