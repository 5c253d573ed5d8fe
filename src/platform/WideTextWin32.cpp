#include "platform/WideText.h"

#include <windows.h>

#include <vector>

namespace {

// Below this length a path needs no prefix: the shortest limit among the calls we make
// (CreateDirectoryW) leaves room for an 8.3 file name under MAX_PATH.
constexpr size_t kPlainPathChars = MAX_PATH - 12;

}  // namespace

std::wstring Utf8ToWide(std::string_view utf8) {
    if (utf8.empty())
        return std::wstring();
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (length <= 0)
        return std::wstring();
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                        length);
    return wide;
}

std::string WideToUtf8(std::wstring_view wide) {
    if (wide.empty())
        return std::string();
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                           nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return std::string();
    std::string utf8(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), length,
                        nullptr, nullptr);
    return utf8;
}

std::wstring WidePath(const std::string& utf8Path) {
    std::wstring wide = Utf8ToWide(utf8Path);
    if (wide.rfind(L"\\\\?\\", 0) == 0 || wide.rfind(L"\\\\.\\", 0) == 0)
        return wide;
    for (wchar_t& c : wide) {
        if (c == L'/')
            c = L'\\';
    }
    if (wide.size() < kPlainPathChars)
        return wide;
    // The prefix turns off the system's own clean-up of the path ("..", "."), so the full
    // path is asked for first.
    const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (needed == 0)
        return wide;
    std::vector<wchar_t> full(needed + 1);
    const DWORD got = GetFullPathNameW(wide.c_str(), needed + 1, full.data(), nullptr);
    if (got == 0 || got > needed)
        return wide;
    std::wstring absolute(full.data(), got);
    if (absolute.rfind(L"\\\\", 0) == 0)
        return L"\\\\?\\UNC\\" + absolute.substr(2);
    return L"\\\\?\\" + absolute;
}
