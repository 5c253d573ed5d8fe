#include <windows.h>

#include <cstdio>
#include <vector>

#include "platform/Paths.h"
#include "platform/PathsSystem.h"
#include "platform/WideText.h"

namespace {

constexpr DWORD kLongestPathChars = 32768;  // what the wide calls can take at all

DWORD Attributes(const std::string& path) {
    return path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(WidePath(path).c_str());
}

}  // namespace

std::string SystemExecutablePath() {
    // A folder can be longer than MAX_PATH; the call cuts the name off without saying so except
    // by filling the buffer, so the buffer grows until the name fits.
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return std::string();
        if (length < buffer.size())
            break;
        if (buffer.size() >= kLongestPathChars)
            return std::string();
        buffer.resize(buffer.size() * 2);
    }
    std::wstring wide(buffer.data());
    if (wide.rfind(L"\\\\?\\UNC\\", 0) == 0)
        wide = L"\\\\" + wide.substr(8);
    else if (wide.rfind(L"\\\\?\\", 0) == 0)
        wide = wide.substr(4);
    std::string path = WideToUtf8(wide);
    // The rest of the program splits paths at '/', which every wide call takes as well.
    for (char& c : path) {
        if (c == '\\')
            c = '/';
    }
    return path;
}

bool IsDirectory(const std::string& path) {
    const DWORD attributes = Attributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsRegularFile(const std::string& path) {
    const DWORD attributes = Attributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

bool PathExists(const std::string& path) {
    return Attributes(path) != INVALID_FILE_ATTRIBUTES;
}

bool RemoveFile(const std::string& path) {
    return !path.empty() && DeleteFileW(WidePath(path).c_str()) != 0;
}

std::FILE* OpenFile(const std::string& path, const char* mode) {
    // The narrow fopen would read the path in the ANSI code page.
    const std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));
    return _wfopen(WidePath(path).c_str(), wideMode.c_str());
}

std::vector<std::string> SystemResourceFolders() {
    return {};
}
