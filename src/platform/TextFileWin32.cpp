#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <vector>

#include "platform/TextFile.h"
#include "platform/TextFileSystem.h"
#include "platform/WideText.h"

namespace {

constexpr DWORD kReadChunkBytes = 16384;
// A reader that opened the file without letting others rename it (a browser polling the
// position file does, as does the C library's fopen) blocks the replace for as long as it holds
// the file, which for a reader that polls is well under a millisecond. The replace is tried again
// until this much wall time has gone by; then the old file is kept whole and the write counts as
// failed, so the caller's next write tries afresh. The bound is on time, not on tries: a Sleep(1)
// lasts a whole tick of the system's timer (15.6 ms by default), and a count of tries would hold
// the dialog's thread for seconds while an editor keeps the file open.
constexpr ULONGLONG kBusyWaitMs = 50;
constexpr DWORD kBusyRetryPauseMs = 1;
// Others may read, write or rename a file while we hold it: the page polls the position file,
// and an editor may have a log open.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE HandleOf(int fd) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

bool WriteAll(HANDLE file, std::string_view bytes) {
    const char* data = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const DWORD step = left > MAXDWORD ? MAXDWORD : static_cast<DWORD>(left);
        DWORD written = 0;
        if (!WriteFile(file, data, step, &written, nullptr) || written == 0)
            return false;
        data += written;
        left -= written;
    }
    return true;
}

// The path a link (or other reparse point) leads to, '/' between folders; "" when it leads
// nowhere.
std::string FinalPath(const std::wstring& wide) {
    HANDLE file = CreateFileW(wide.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::string();
    std::vector<wchar_t> buffer(MAX_PATH);
    DWORD length = GetFinalPathNameByHandleW(file, buffer.data(), static_cast<DWORD>(buffer.size()),
                                             FILE_NAME_NORMALIZED);
    if (length >= buffer.size()) {
        buffer.resize(length + 1);
        length = GetFinalPathNameByHandleW(file, buffer.data(), static_cast<DWORD>(buffer.size()),
                                           FILE_NAME_NORMALIZED);
    }
    CloseHandle(file);
    if (length == 0 || length >= buffer.size())
        return std::string();
    std::wstring target(buffer.data(), length);
    if (target.rfind(L"\\\\?\\UNC\\", 0) == 0)
        target = L"\\\\" + target.substr(8);
    else if (target.rfind(L"\\\\?\\", 0) == 0)
        target = target.substr(4);
    std::string path = WideToUtf8(target);
    for (char& c : path) {
        if (c == '\\')
            c = '/';
    }
    return path;
}

}  // namespace

bool WriteWholeFile(const std::string& path, std::string_view bytes, bool append) {
    if (path.empty())
        return false;
    HANDLE file =
        CreateFileW(WidePath(path).c_str(), append ? FILE_APPEND_DATA : GENERIC_WRITE, kShareAll,
                    nullptr, append ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bool ok = WriteAll(file, bytes);
    if (!CloseHandle(file))
        ok = false;
    return ok;
}

bool ReadFileBytes(const std::string& path, std::string& bytes) {
    bytes.clear();
    if (path.empty())
        return false;
    // Without FILE_FLAG_BACKUP_SEMANTICS a folder does not open, as it must not.
    HANDLE file = CreateFileW(WidePath(path).c_str(), GENERIC_READ, kShareAll, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bool ok = GetFileType(file) == FILE_TYPE_DISK;
    std::vector<char> chunk(kReadChunkBytes);
    while (ok) {
        DWORD got = 0;
        if (!ReadFile(file, chunk.data(), kReadChunkBytes, &got, nullptr)) {
            ok = false;
            break;
        }
        if (got == 0)
            break;
        bytes.append(chunk.data(), got);
    }
    CloseHandle(file);
    if (!ok)
        bytes.clear();
    return ok;
}

bool IsPathSeparator(char c) {
    return c == '/' || c == '\\';
}

ReplacedFile LookAtReplacedFile(const std::string& given) {
    ReplacedFile target;
    target.path = given;
    DWORD attributes = GetFileAttributesW(WidePath(given).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        const std::string resolved = FinalPath(WidePath(given));
        if (!resolved.empty()) {
            target.path = resolved;
            attributes = GetFileAttributesW(WidePath(target.path).c_str());
        }
    }
    target.existed = attributes != INVALID_FILE_ATTRIBUTES &&
                     (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
    // Attributes of the old file that the new one keeps (read-only is not one: such a file is not
    // replaced, and a read-only temp file could not be removed).
    constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                      FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    target.mode = target.existed ? (attributes & kKeptAttributes) : 0;
    target.setMode = target.existed && target.mode != 0;
    return target;
}

unsigned long TempNameProcessId() {
    return GetCurrentProcessId();
}

TempFileOutcome CreateTempFile(const std::string& temp, unsigned /*createMode*/, int& fd) {
    fd = -1;
    HANDLE file = CreateFileW(WidePath(temp).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
            return TempFileOutcome::NameTaken;
        return error == ERROR_ACCESS_DENIED ? TempFileOutcome::Refused : TempFileOutcome::Failed;
    }
    fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_BINARY);
    if (fd < 0) {
        CloseHandle(file);
        DeleteFileW(WidePath(temp).c_str());
        return TempFileOutcome::Failed;
    }
    return TempFileOutcome::Created;
}

int OpenForWritingInPlace(const std::string& path) {
    HANDLE file = CreateFileW(WidePath(path).c_str(), GENERIC_WRITE, kShareAll, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return -1;
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_BINARY);
    if (fd < 0)
        CloseHandle(file);
    return fd;
}

bool WriteToDescriptor(int fd, std::string_view bytes) {
    return WriteAll(HandleOf(fd), bytes);
}

bool WriteOverFromStart(int fd, std::string_view bytes) {
    const HANDLE file = HandleOf(fd);
    LARGE_INTEGER start{};
    return SetFilePointerEx(file, start, nullptr, FILE_BEGIN) && WriteAll(file, bytes) &&
           SetEndOfFile(file);
}

bool CloseDescriptor(int fd) {
    return _close(fd) == 0;
}

bool CloseTempFile(int fd, const std::string& temp, bool setMode, unsigned mode) {
    const bool closed = _close(fd) == 0;
    if (setMode)
        SetFileAttributesW(WidePath(temp).c_str(), mode);
    return closed;
}

bool PutInPlace(const std::string& tempPath, const std::string& targetPath, bool /*existed*/) {
    const std::wstring temp = WidePath(tempPath);
    const std::wstring path = WidePath(targetPath);
    // A move over the old name, not the system's ReplaceFileW: a reader that opens the file
    // while ReplaceFileW works may find no file at all (Wine removes the old one first), while
    // a move hands the name from the old file to the new one in one step. What ReplaceFileW
    // would keep, the attributes that say how to show the file, the temp file was given when it
    // was closed; its security comes from the folder, as the old one's did.
    // A reader in the way is waited for a moment (see kBusyWaitMs).
    bool placed = false;
    const ULONGLONG started = GetTickCount64();
    for (bool first = true; !placed; first = false) {
        if (!first) {
            if (GetTickCount64() - started >= kBusyWaitMs)
                break;
            Sleep(kBusyRetryPauseMs);
        }
        placed = MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
        const DWORD error = placed ? ERROR_SUCCESS : GetLastError();
        if (!placed && error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED &&
            error != ERROR_LOCK_VIOLATION)
            break;  // not a reader in the way: trying again would not help
    }
    return placed;
}

void RemoveTempFile(const std::string& temp) {
    DeleteFileW(WidePath(temp).c_str());
}
