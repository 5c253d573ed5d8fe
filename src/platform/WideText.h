#pragma once

#include <string>
#include <string_view>

// Text and paths as the Windows system calls take them: UTF-16. The program's text is UTF-8
// everywhere else; only the Win32 halves of the platform layer convert, right at the call.

/// UTF-8 to UTF-16; malformed bytes become U+FFFD.
std::wstring Utf8ToWide(std::string_view utf8);
/// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string WideToUtf8(std::wstring_view wide);

/// A UTF-8 path as the wide system calls want it: '/' becomes '\', and a path too long for the
/// classic 260-character limit is made absolute with the "\\?\" prefix that lifts the limit.
/// Device names ("\\.\COM12") pass unchanged.
std::wstring WidePath(const std::string& utf8Path);
