#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <vector>

#include "platform/TextFile.h"
#include "platform/TextFileSystem.h"
#include "platform/WideText.h"

namespace {

constexpr int kTempNameAttempts = 100;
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

std::atomic<unsigned> g_tempCounter{0};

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

bool CReplacementFile::Open(const std::string& given) {
    Abandon();
    m_failed = false;
    if (given.empty() || given.back() == '/' || given.back() == '\\')
        return false;
    // A link is followed, so the file it points to gets the new content and the link stays.
    m_path = given;
    DWORD attributes = GetFileAttributesW(WidePath(given).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        const std::string target = FinalPath(WidePath(given));
        if (!target.empty()) {
            m_path = target;
            attributes = GetFileAttributesW(WidePath(m_path).c_str());
        }
    }
    m_existed = attributes != INVALID_FILE_ATTRIBUTES &&
                (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
    // Attributes of the old file that the new one keeps (read-only is not one: such a file is not
    // replaced, and a read-only temp file could not be removed).
    constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                      FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    m_mode = m_existed ? (attributes & kKeptAttributes) : 0;
    m_setMode = m_existed && m_mode != 0;
    const size_t slash = m_path.find_last_of("/\\");
    const std::string folder =
        slash == std::string::npos ? std::string() : m_path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? m_path : m_path.substr(slash + 1);
    // A name of our own in the same folder, so the final step stays within one volume.
    DWORD error = ERROR_SUCCESS;
    for (int attempt = 0; attempt < kTempNameAttempts && m_fd < 0; ++attempt) {
        m_temp = folder + "." + name + ".tmp" + std::to_string(GetCurrentProcessId()) + "-" +
                 std::to_string(g_tempCounter.fetch_add(1));
        HANDLE file = CreateFileW(WidePath(m_temp).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            error = GetLastError();
            if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
                break;
            continue;
        }
        m_fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_BINARY);
        if (m_fd < 0) {
            CloseHandle(file);
            DeleteFileW(WidePath(m_temp).c_str());
            break;
        }
    }
    if (m_fd >= 0)
        return true;
    m_temp.clear();
    // A folder that takes no new file (its user may not create files in it) may still hold a file
    // its user may write: then the file is written over in place at Commit, as the settings file
    // is.
    if (m_existed && error == ERROR_ACCESS_DENIED) {
        HANDLE file = CreateFileW(WidePath(m_path).c_str(), GENERIC_WRITE, kShareAll, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            m_fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_BINARY);
            if (m_fd < 0)
                CloseHandle(file);
        }
        m_inPlace = m_fd >= 0;
    }
    return m_fd >= 0;
}

bool CReplacementFile::Write(std::string_view bytes) {
    if (m_fd < 0 || m_failed)
        return false;
    if (m_inPlace)
        m_content.append(bytes);  // the old content stays readable until Commit
    else if (!WriteAll(HandleOf(m_fd), bytes))
        m_failed = true;
    return !m_failed;
}

bool CReplacementFile::CommitInPlace() {
    // The new content is written over the old from the start and the file cut to its length
    // afterwards, so a reader finds the new content whole at the start of the file, never an
    // empty file.
    const HANDLE file = HandleOf(m_fd);
    LARGE_INTEGER start{};
    bool ok = !m_failed && SetFilePointerEx(file, start, nullptr, FILE_BEGIN) &&
              WriteAll(file, m_content) && SetEndOfFile(file);
    if (_close(m_fd) != 0)
        ok = false;
    m_fd = -1;
    m_inPlace = false;
    m_content.clear();
    return ok;
}

bool CReplacementFile::Commit() {
    if (m_fd < 0)
        return false;
    if (m_inPlace)
        return CommitInPlace();
    bool ok = !m_failed;
    if (_close(m_fd) != 0)
        ok = false;
    m_fd = -1;
    const std::wstring temp = WidePath(m_temp);
    if (ok) {
        const std::wstring path = WidePath(m_path);
        // A move over the old name, not the system's ReplaceFileW: a reader that opens the file
        // while ReplaceFileW works may find no file at all (Wine removes the old one first),
        // while a move hands the name from the old file to the new one in one step. What
        // ReplaceFileW would keep, the attributes that say how to show the file, the new one
        // gets here; its security comes from the folder, as the old one's did.
        if (m_setMode)
            SetFileAttributesW(temp.c_str(), m_mode);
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
        ok = placed;
    }
    if (!ok)
        DeleteFileW(temp.c_str());
    m_temp.clear();
    return ok;
}

void CReplacementFile::Abandon() {
    if (m_fd < 0)
        return;
    _close(m_fd);
    m_fd = -1;
    if (!m_inPlace)
        DeleteFileW(WidePath(m_temp).c_str());
    m_temp.clear();
    m_inPlace = false;
    m_content.clear();
}
