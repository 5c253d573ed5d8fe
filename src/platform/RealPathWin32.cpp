#include <windows.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/Paths.h"
#include "platform/RealPath.h"
#include "platform/WideText.h"

// The C++ library of this build cannot read links on Windows (its canonical path only tidies the
// text), so the system says where the path leads: the file is opened, without access to its
// bytes, and asked for its final path.

namespace {

constexpr wchar_t LONG_PREFIX[] = L"\\\\?\\";           // no name rules, no length limit
constexpr wchar_t LONG_UNC_PREFIX[] = L"\\\\?\\UNC\\";  // the same for \\server\share

// The absolute path with the prefix that makes the system take every name as it is: a file
// named "COM1.js" or "NUL.js" is then looked for as a file and never opens a device.
std::wstring LiteralPath(const std::string& path) {
    std::filesystem::path full = Utf8Path(path);
    if (!full.is_absolute()) {
        std::error_code error;
        full = std::filesystem::absolute(full, error);
        if (error)
            return {};
    }
    std::wstring text = full.lexically_normal().make_preferred().wstring();
    if (text.rfind(LONG_PREFIX, 0) == 0)
        return text;
    if (text.rfind(L"\\\\", 0) == 0)
        return LONG_UNC_PREFIX + text.substr(2);
    return LONG_PREFIX + text;
}

}  // namespace

bool FindRealPath(const std::string& path, std::string& real, bool& regularFile) {
    const std::wstring literal = LiteralPath(path);
    if (literal.empty())
        return false;
    // Backup semantics lets a folder be opened too; the sharing lets every other user go on.
    const HANDLE handle =
        CreateFileW(literal.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(handle, &info) != 0;
    regularFile = known && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
                  GetFileType(handle) == FILE_TYPE_DISK;
    std::vector<wchar_t> buffer(MAX_PATH);
    DWORD length = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        length = GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                           FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length < buffer.size())
            break;
        buffer.resize(length + 1);  // the length it needs, with its end
    }
    CloseHandle(handle);
    if (length == 0 || length >= buffer.size())
        return false;
    std::wstring final(buffer.data(), length);
    if (final.rfind(LONG_UNC_PREFIX, 0) == 0)
        final = L"\\\\" + final.substr(wcslen(LONG_UNC_PREFIX));
    else if (final.rfind(LONG_PREFIX, 0) == 0)
        final = final.substr(wcslen(LONG_PREFIX));
    real = PathText(std::filesystem::path(final));
    return true;
}
