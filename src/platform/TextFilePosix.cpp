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

bool IsPathSeparator(char c) {
    return c == '/';
}

ReplacedFile LookAtReplacedFile(const std::string& given) {
    ReplacedFile target;
    target.path = given;
    target.createMode = kNewFileMode;
    struct stat info {};
    if (lstat(given.c_str(), &info) == 0) {
        bool found = true;
        if (S_ISLNK(info.st_mode)) {
            char* resolved = realpath(given.c_str(), nullptr);
            if (resolved != nullptr) {
                target.path = resolved;
                free(resolved);
            }
            found = stat(target.path.c_str(), &info) == 0;
        }
        target.existed = found && S_ISREG(info.st_mode);
    }
    // The new file is made with the old one's permissions, so that they need setting afterwards
    // only where the umask takes some of them away (or its value is unknown).
    if (target.existed) {
        target.mode = info.st_mode & 07777;
        target.createMode = info.st_mode & 0777;
        const int mask = ProcessUmask();
        target.setMode =
            mask < 0 || (target.createMode & ~static_cast<mode_t>(mask)) != target.mode;
    }
    return target;
}

unsigned long TempNameProcessId() {
    return static_cast<unsigned long>(ProcessId());
}

TempFileOutcome CreateTempFile(const std::string& temp, unsigned createMode, int& fd) {
    fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
              static_cast<mode_t>(createMode));
    if (fd >= 0)
        return TempFileOutcome::Created;
    if (errno == EEXIST)
        return TempFileOutcome::NameTaken;
    return errno == EACCES || errno == EPERM ? TempFileOutcome::Refused : TempFileOutcome::Failed;
}

int OpenForWritingInPlace(const std::string& path) {
    return open(path.c_str(), O_WRONLY | O_CLOEXEC);
}

bool WriteToDescriptor(int fd, std::string_view bytes) {
    return WriteAll(fd, bytes);
}

bool WriteOverFromStart(int fd, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written =
            pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += static_cast<size_t>(written);
    }
    return ftruncate(fd, static_cast<off_t>(bytes.size())) == 0;
}

bool CloseDescriptor(int fd) {
    return close(fd) == 0;
}

bool CloseTempFile(int fd, const std::string& /*temp*/, bool setMode, unsigned mode) {
    if (setMode)
        fchmod(fd, static_cast<mode_t>(mode));
    return close(fd) == 0;
}

// Where the system can, an existing file and the new one exchange names and the old one (now
// under the temp name) is removed: on ext4 a plain rename over an existing file forces the new
// file's data to disk first, which costs about a millisecond each time, while an exchange does
// not. A reader holding the old file keeps reading it whole.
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

void RemoveTempFile(const std::string& temp) {
    unlink(temp.c_str());
}
