#include <windows.h>

#include "pipeline/LogFile.h"
#include "platform/WideText.h"

size_t AppendLogBytes(const std::string& path, std::string_view bytes) {
    if (path.empty())
        return 0;
    // Others may read and write the log while we append (a viewer that follows it). Append-only
    // access puts every write at the end of the file, wherever another writer left it.
    HANDLE file = CreateFileW(WidePath(path).c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        return 0;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        const size_t left = bytes.size() - done;
        const DWORD step = left > MAXDWORD ? MAXDWORD : static_cast<DWORD>(left);
        DWORD written = 0;
        if (!WriteFile(file, bytes.data() + done, step, &written, nullptr) || written == 0)
            break;
        done += written;
    }
    // A failed close after the writes went through can only mean the last of them did not reach
    // the disk; which part is unknown, so the batch counts as written rather than doubled.
    CloseHandle(file);
    return done;
}
