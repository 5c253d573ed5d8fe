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
// A reader that opened the file without letting others rename it (most programs do) blocks the
// replace for as long as it holds the file, which for a reader that polls is a moment: the
// replace is tried again for up to this long before it counts as failed.
constexpr int kBusyRetries = 200;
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
    m_setMode = false;  // the system's replace keeps the old file's attributes and security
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
        // The system's replace keeps the old file's attributes, security and creation time. It
        // refuses when there is no old file, and on some volumes; a move over the old name then
        // puts the new file in place all the same.
        // A reader in the way is waited for a moment (see kBusyRetries).
        bool placed = false;
        for (int attempt = 0; !placed && attempt < kBusyRetries; ++attempt) {
            if (attempt > 0)
                Sleep(kBusyRetryPauseMs);
            placed = m_existed && ReplaceFileW(path.c_str(), temp.c_str(), nullptr,
                                               REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
            if (!placed)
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
