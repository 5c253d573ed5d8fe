#include "pipeline/LogFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace {

constexpr mode_t NEW_LOG_MODE = 0666;  // narrowed by the process's umask

}  // namespace

size_t AppendLogBytes(const std::string& path, std::string_view bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, NEW_LOG_MODE);
    if (fd < 0)
        return 0;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return 0;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (written == 0)
            break;
        done += static_cast<size_t>(written);
    }
    // A failed close after the writes went through can only mean the last of them did not reach
    // the disk; which part is unknown, so the batch counts as written rather than doubled.
    close(fd);
    return done;
}
