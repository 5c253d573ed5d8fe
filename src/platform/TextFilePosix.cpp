#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/TextFile.h"
#include "platform/TextFileSystem.h"

namespace {

constexpr mode_t kNewFileMode = 0666;  // narrowed by the process's umask
constexpr int kTempNameAttempts = 100;

std::atomic<unsigned> g_tempCounter{0};
// Cleared once the file system has said it cannot exchange two names.
std::atomic<bool> g_canExchange{true};

/// The process's id, asked once: temp names carry it, and a file is made for every fix.
pid_t ProcessId() {
    static const pid_t id = getpid();
    return id;
}

/// The process's umask as the system reports it, or -1 when it does not. Read once: this program
/// never changes it, and reading it through umask() would change it for a moment.
int ProcessUmask() {
    static const int mask = [] {
        FILE* status = std::fopen("/proc/self/status", "re");
        if (status == nullptr)
            return -1;
        char line[256];
        int found = -1;
        while (found < 0 && std::fgets(line, sizeof line, status) != nullptr) {
            unsigned value = 0;
            if (std::sscanf(line, "Umask: %o", &value) == 1)
                found = static_cast<int>(value & 0777);
        }
        std::fclose(status);
        return found;
    }();
    return mask;
}

bool WriteAll(int fd, std::string_view bytes) {
    const char* data = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t written = write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
    return true;
}

/// Gives the finished file `temp` the name `path`. Where the system can, an existing file and the
/// new one exchange names and the old one (now under the temp name) is removed: on ext4 a plain
/// rename over an existing file forces the new file's data to disk first, which costs about a
/// millisecond each time, while an exchange does not. A reader holding the old file keeps reading
/// it whole.
bool PutInPlace(const std::string& temp, const std::string& path, bool existed) {
#if defined(RENAME_EXCHANGE)
    if (existed && g_canExchange.load(std::memory_order_relaxed)) {
        if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0) {
            if (unlink(temp.c_str()) == 0)
                return true;
            // What had the name was no longer a file (a folder made since we looked): hand it its
            // name back and fail as a rename over it would.
            renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE);
            return false;
        }
        if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP)
            g_canExchange.store(false, std::memory_order_relaxed);
        // ENOENT: the file went away since we looked; a rename puts the new one in place.
    }
#else
    (void)existed;
#endif
    return rename(temp.c_str(), path.c_str()) == 0;
}

}  // namespace

bool WriteWholeFile(const std::string& path, std::string_view bytes, bool append) {
    const int flags = append ? O_APPEND : O_TRUNC;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, kNewFileMode);
    if (fd < 0)
        return false;
    bool ok = WriteAll(fd, bytes);
    if (close(fd) != 0)
        ok = false;
    return ok;
}

bool ReadFileBytes(const std::string& path, std::string& bytes) {
    bytes.clear();
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        close(fd);
        return false;
    }
    char chunk[16384];
    bool ok = true;
    for (;;) {
        ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        if (got == 0)
            break;
        bytes.append(chunk, static_cast<size_t>(got));
    }
    close(fd);
    if (!ok)
        bytes.clear();
    return ok;
}

bool CReplacementFile::Open(const std::string& given) {
    Abandon();
    m_failed = false;
    if (given.empty() || given.back() == '/')
        return false;
    // A link is followed, so the file it points to gets the new content and the link stays.
    m_path = given;
    struct stat info {};
    m_existed = false;
    if (lstat(given.c_str(), &info) == 0) {
        bool found = true;
        if (S_ISLNK(info.st_mode)) {
            char* target = realpath(given.c_str(), nullptr);
            if (target != nullptr) {
                m_path = target;
                free(target);
            }
            found = stat(m_path.c_str(), &info) == 0;
        }
        m_existed = found && S_ISREG(info.st_mode);
    }
    // The new file is made with the old one's permissions, so that they need setting afterwards
    // only where the umask takes some of them away (or its value is unknown).
    mode_t mode = kNewFileMode;
    m_setMode = false;
    if (m_existed) {
        m_mode = info.st_mode & 07777;
        mode = info.st_mode & 0777;
        int mask = ProcessUmask();
        m_setMode = mask < 0 || (mode & ~static_cast<mode_t>(mask)) != m_mode;
    }
    size_t slash = m_path.find_last_of('/');
    std::string folder = slash == std::string::npos ? std::string() : m_path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? m_path : m_path.substr(slash + 1);
    // A hidden name of our own in the same folder, so the final step stays within one file
    // system.
    int error = 0;
    for (int attempt = 0; attempt < kTempNameAttempts && m_fd < 0; ++attempt) {
        m_temp = folder + "." + name + ".tmp" + std::to_string(ProcessId()) + "-" +
                 std::to_string(g_tempCounter.fetch_add(1));
        m_fd = open(m_temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        error = m_fd < 0 ? errno : 0;
        if (m_fd < 0 && error != EEXIST)
            break;
    }
    if (m_fd >= 0)
        return true;
    m_temp.clear();
    // A folder that takes no new file (its owner keeps it read-only, or it is locked) may still
    // hold a file its user may write: then the file is written over in place at Commit, as the
    // settings file is.
    if (m_existed && (error == EACCES || error == EPERM)) {
        m_fd = open(m_path.c_str(), O_WRONLY | O_CLOEXEC);
        m_inPlace = m_fd >= 0;
    }
    return m_fd >= 0;
}

bool CReplacementFile::Write(std::string_view bytes) {
    if (m_fd < 0 || m_failed)
        return false;
    if (m_inPlace)
        m_content.append(bytes);  // the old content stays readable until Commit
    else if (!WriteAll(m_fd, bytes))
        m_failed = true;
    return !m_failed;
}

bool CReplacementFile::CommitInPlace() {
    // The new content is written over the old from the start and the file cut to its length
    // afterwards, so a reader finds the new content whole at the start of the file, never an
    // empty file.
    bool ok = !m_failed;
    size_t done = 0;
    while (ok && done < m_content.size()) {
        const ssize_t written = pwrite(m_fd, m_content.data() + done, m_content.size() - done,
                                       static_cast<off_t>(done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            ok = false;
        else
            done += static_cast<size_t>(written);
    }
    if (ok && ftruncate(m_fd, static_cast<off_t>(m_content.size())) != 0)
        ok = false;
    if (close(m_fd) != 0)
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
    // The replaced file keeps the permissions its owner gave it.
    if (ok && m_setMode)
        fchmod(m_fd, static_cast<mode_t>(m_mode));
    if (close(m_fd) != 0)
        ok = false;
    m_fd = -1;
    if (ok)
        ok = PutInPlace(m_temp, m_path, m_existed);
    if (!ok)
        unlink(m_temp.c_str());
    m_temp.clear();
    return ok;
}

void CReplacementFile::Abandon() {
    if (m_fd < 0)
        return;
    close(m_fd);
    m_fd = -1;
    if (!m_inPlace)
        unlink(m_temp.c_str());
    m_temp.clear();
    m_inPlace = false;
    m_content.clear();
}
