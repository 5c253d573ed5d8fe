#include <windows.h>

#include "platform/Cp932.h"
#include "platform/Cp932System.h"
#include "platform/WideText.h"

namespace {

constexpr UINT kCodePage932 = 932;

// Characters that other systems type where Windows has a look-alike of its own; code page 932
// has only the Windows form, so each is stored as that (as the conversion on POSIX does).
constexpr struct {
    wchar_t from;
    wchar_t to;
} kWindowsForms[] = {
    {0x301C, 0xFF5E},  // wave dash -> fullwidth tilde
    {0x2212, 0xFF0D},  // minus sign -> fullwidth hyphen-minus
    {0x2016, 0x2225},  // double vertical line -> parallel to
    {0x2014, 0x2015},  // em dash -> horizontal bar
    {0x00A2, 0xFFE0},  // cent sign -> fullwidth cent sign
    {0x00A3, 0xFFE1},  // pound sign -> fullwidth pound sign
    {0x00AC, 0xFFE2},  // not sign -> fullwidth not sign
};

// Appends a run of well-formed UTF-8 with characters of the Basic Multilingual Plane only.
bool AppendRunAsCp932(std::string_view run, std::string& output) {
    if (run.empty())
        return true;
    std::wstring wide = Utf8ToWide(run);
    for (wchar_t& c : wide) {
        for (const auto& form : kWindowsForms) {
            if (c == form.from)
                c = form.to;
        }
    }
    // No best fit: a character code page 932 lacks is replaced, never swapped for a look-alike
    // (which would silently change a name in the settings file).
    const DWORD flags = WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    const int length =
        WideCharToMultiByte(kCodePage932, flags, wide.data(), static_cast<int>(wide.size()),
                            nullptr, 0, &CP932_REPLACEMENT, &usedDefault);
    if (length <= 0) {
        output.append(wide.size(), CP932_REPLACEMENT);
        return false;
    }
    const size_t start = output.size();
    output.resize(start + static_cast<size_t>(length));
    usedDefault = FALSE;
    WideCharToMultiByte(kCodePage932, flags, wide.data(), static_cast<int>(wide.size()),
                        output.data() + start, length, &CP932_REPLACEMENT, &usedDefault);
    return usedDefault == FALSE;
}

// One spot of code page 932 input; false when it is no character.
bool AppendSpotAsUtf8(std::string_view spot, std::string& output) {
    wchar_t wide[2] = {};
    const int length = MultiByteToWideChar(kCodePage932, MB_ERR_INVALID_CHARS, spot.data(),
                                           static_cast<int>(spot.size()), wide, 2);
    if (length <= 0)
        return false;
    output += WideToUtf8(std::wstring_view(wide, static_cast<size_t>(length)));
    return true;
}

}  // namespace

bool SystemUtf8ToCp932(std::string_view utf8, std::string& output) {
    bool clean = true;
    size_t runStart = 0;
    size_t pos = 0;
    while (pos < utf8.size()) {
        const size_t length = Utf8SequenceLength(utf8.substr(pos));
        if (length != 0 && length < 4) {
            pos += length;
            continue;
        }
        // Malformed (one byte replaced) or beyond the Basic Multilingual Plane (a whole
        // character replaced: code page 932 has none of them, and the system would write one
        // replacement for each half of its surrogate pair).
        clean = AppendRunAsCp932(utf8.substr(runStart, pos - runStart), output) && clean;
        output += CP932_REPLACEMENT;
        clean = false;
        pos += length == 0 ? 1 : length;
        runStart = pos;
    }
    return AppendRunAsCp932(utf8.substr(runStart), output) && clean;
}

bool SystemCp932ToUtf8(std::string_view cp932, std::string& output) {
    // Nearly every text converts whole; only one with a bad spot is taken apart.
    const int whole = MultiByteToWideChar(kCodePage932, MB_ERR_INVALID_CHARS, cp932.data(),
                                          static_cast<int>(cp932.size()), nullptr, 0);
    if (whole > 0) {
        std::wstring wide(static_cast<size_t>(whole), L'\0');
        MultiByteToWideChar(kCodePage932, MB_ERR_INVALID_CHARS, cp932.data(),
                            static_cast<int>(cp932.size()), wide.data(), whole);
        output += WideToUtf8(wide);
        return true;
    }
    bool clean = true;
    size_t pos = 0;
    while (pos < cp932.size()) {
        const auto byte = static_cast<unsigned char>(cp932[pos]);
        if (byte < 0x80) {
            output += static_cast<char>(byte);
            ++pos;
            continue;
        }
        const size_t length = Cp932SkipLength(cp932.substr(pos));
        if (!AppendSpotAsUtf8(cp932.substr(pos, length), output)) {
            output += UTF8_REPLACEMENT;
            clean = false;
        }
        pos += length;
    }
    return clean;
}
