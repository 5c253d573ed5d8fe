#include <windows.h>

#include <shlobj.h>

#include <string>

#include "platform/ProgramFoldersSystem.h"
#include "platform/WideText.h"

namespace {

/// The user's local application data folder, '/' between folders; "" when there is none.
std::string LocalAppData() {
    wchar_t buffer[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", buffer, MAX_PATH);
    std::wstring wide;
    if (length > 0 && length < MAX_PATH)
        wide.assign(buffer, length);
    else if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, buffer)))
        wide = buffer;
    std::string folder = WideToUtf8(wide);
    for (char& c : folder) {
        if (c == '\\')
            c = '/';
    }
    return folder;
}

}  // namespace

bool SystemUserFolders(std::string& settings, std::string& data) {
    const std::string local = LocalAppData();
    if (local.empty())
        return false;
    // One folder for both, as Windows programs keep them; the pages stay with the program.
    settings = data = local + "/Trelvik/";
    return true;
}

bool SystemFolderTakesNewFiles(const std::string& folder) {
    // A real attempt: an access list, a read-only medium or a virtualised Program Files all
    // answer it as they would answer the program's own files.
    const std::string probe = folder + ".trelvik-probe-" + std::to_string(GetCurrentProcessId());
    HANDLE file = CreateFileW(WidePath(probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    return true;
}
