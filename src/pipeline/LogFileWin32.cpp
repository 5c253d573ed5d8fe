#include <windows.h>

#include "pipeline/LogFile.h"
#include "platform/WideText.h"

bool AppendLogBatch(const std::string& path, std::string_view bytes) {
    if (path.empty())
        return false;
    // Others may read and write the log while we append (a viewer that follows it).
    HANDLE file = CreateFileW(WidePath(path).c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER formerLength{};
    const LARGE_INTEGER zero{};
    if (GetFileType(file) != FILE_TYPE_DISK ||
        !SetFilePointerEx(file, zero, &formerLength, FILE_END)) {
        CloseHandle(file);
        return false;
    }
    const char* data = bytes.data();
    size_t left = bytes.size();
    bool ok = true;
    while (left > 0) {
        const DWORD step = left > MAXDWORD ? MAXDWORD : static_cast<DWORD>(left);
        DWORD written = 0;
        if (!WriteFile(file, data, step, &written, nullptr) || written == 0) {
            ok = false;
            break;
        }
        data += written;
        left -= written;
    }
    if (!ok && data != bytes.data()) {
        // Part of the batch went in: take it out again, so the retry writes it once. When even
        // that fails, the retry may repeat the part that went in.
        if (SetFilePointerEx(file, formerLength, nullptr, FILE_BEGIN))
            SetEndOfFile(file);
    }
    if (!CloseHandle(file))
        ok = false;
    return ok;
}
