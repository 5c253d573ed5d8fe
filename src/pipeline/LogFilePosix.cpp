#include "pipeline/LogFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace {

constexpr mode_t NEW_LOG_MODE = 0666;  // narrowed by the process's umask

}  // namespace

bool AppendLogBatch(const std::string& path, std::string_view bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, NEW_LOG_MODE);
    if (fd < 0)
        return false;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return false;
    }
    const off_t formerLength = info.st_size;
    const char* data = bytes.data();
    size_t left = bytes.size();
    bool ok = true;
    while (left > 0) {
        const ssize_t written = write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
    if (!ok && data != bytes.data()) {
        // Part of the batch went in: take it out again, so the retry writes it once.
        if (ftruncate(fd, formerLength) != 0) {
            // Nothing more can be done; the retry may then repeat the part that went in.
        }
    }
    if (close(fd) != 0)
        ok = false;
    return ok;
}
