#include "pipeline/PositionFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <system_error>

namespace {

constexpr int DEGREE_DECIMALS = 6;
constexpr mode_t NEW_FILE_MODE = 0666;  // narrowed by the process's umask
// Room for the longest "%f" of a double: 309 digits, sign, point and the decimals.
constexpr int FIXED_TEXT_MAX_BYTES = 320;

void AppendFixed(std::string& out, double value) {
    char text[FIXED_TEXT_MAX_BYTES];
    // to_chars with a precision prints exactly as printf("%.6f") does in the C locale, and it
    // never consults the process's locale, where a decimal comma would break the file's format.
    const std::to_chars_result result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, DEGREE_DECIMALS);
    if (result.ec == std::errc())
        out.append(text, result.ptr);
}

void AppendInt(std::string& out, int value) {
    char text[16];
    const std::to_chars_result result = std::to_chars(text, text + sizeof text, value);
    if (result.ec == std::errc())
        out.append(text, result.ptr);
}

}  // namespace

std::string FormatDegrees(double value) {
    std::string text;
    AppendFixed(text, value);
    return text;
}

std::string FormatPositionLine(double latitude, double longitude, int heading, bool withHeading) {
    std::string line;
    line.reserve(48);
    AppendFixed(line, latitude);
    line += ", ";
    AppendFixed(line, longitude);
    if (withHeading) {
        line += ", ";
        AppendInt(line, heading);
    }
    line += "\r\n";
    return line;
}

namespace {

// Cleared once the file system has said it cannot exchange two names.
std::atomic<bool> g_canExchange{true};

bool WriteWhole(int fd, const std::string& bytes) {
    const char* data = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = write(fd, data, left);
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

/// Puts the finished file `temp` in the place of `path`. Where the system can, the two names are
/// exchanged and the old file (now under the temp name) is removed: on ext4 a plain rename over
/// an existing file forces the new file's data to disk first, which costs about a millisecond per
/// fix, while an exchange does not. A reader holding the old file keeps reading it whole.
bool PutInPlace(const std::string& temp, const std::string& path) {
#if defined(RENAME_EXCHANGE)
    if (g_canExchange.load(std::memory_order_relaxed)) {
        if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0) {
            unlink(temp.c_str());
            return true;
        }
        if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP)
            g_canExchange.store(false, std::memory_order_relaxed);
        // ENOENT: there is no file to exchange with yet; a rename puts the first one in place.
    }
#endif
    return rename(temp.c_str(), path.c_str()) == 0;
}

}  // namespace

bool WritePositionFile(const std::string& path, const std::string& line) {
    if (path.empty() || path.back() == '/')
        return false;
    // The temp file lies beside the file, so the final step stays within one file system. Every
    // file that ever carries the position's name was written whole before it got the name and
    // is never written again, so a polling reader sees the old line or the new one.
    const size_t slash = path.find_last_of('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::string temp = path.substr(0, nameStart);
    temp += '.';
    temp.append(path, nameStart, std::string::npos);
    temp += ".new";

    const int fd =
        open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, NEW_FILE_MODE);
    if (fd < 0)
        return false;
    bool ok = WriteWhole(fd, line);
    if (close(fd) != 0)
        ok = false;
    if (ok && !PutInPlace(temp, path))
        ok = false;
    if (!ok)
        unlink(temp.c_str());
    return ok;
}
