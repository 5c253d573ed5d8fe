#include "platform/TextFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr mode_t kNewFileMode = 0666;  // narrowed by the process's umask
constexpr int kTempNameAttempts = 100;

std::atomic<unsigned> g_tempCounter{0};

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

bool WriteWithFlags(const std::string& path, std::string_view bytes, int flags) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, kNewFileMode);
    if (fd < 0)
        return false;
    bool ok = WriteAll(fd, bytes);
    if (close(fd) != 0)
        ok = false;
    return ok;
}

}  // namespace

std::string ToCrlf(std::string_view text) {
    std::string result;
    result.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n')
            result += '\r';
        result += c;
    }
    return result;
}

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos)
            end = text.size();
        size_t lineEnd = end;
        if (lineEnd > start && text[lineEnd - 1] == '\r')
            --lineEnd;
        lines.emplace_back(text.substr(start, lineEnd - start));
        start = next;
    }
    return lines;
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

bool ReadTextLines(const std::string& path, std::vector<std::string>& lines) {
    lines.clear();
    std::string bytes;
    if (!ReadFileBytes(path, bytes))
        return false;
    lines = SplitLines(bytes);
    return true;
}

bool WriteFileBytes(const std::string& path, std::string_view bytes) {
    return WriteWithFlags(path, bytes, O_TRUNC);
}

bool WriteTextFile(const std::string& path, std::string_view text) {
    return WriteFileBytes(path, ToCrlf(text));
}

bool AppendFileBytes(const std::string& path, std::string_view bytes) {
    return WriteWithFlags(path, bytes, O_APPEND);
}

bool AppendTextFile(const std::string& path, std::string_view text) {
    return AppendFileBytes(path, ToCrlf(text));
}

bool ReplaceFileBytes(const std::string& given, std::string_view bytes) {
    if (given.empty() || given.back() == '/')
        return false;
    // A link is followed, so the file it points to gets the new content and the link stays.
    std::string path = given;
    struct stat info {};
    bool existed = false;
    if (lstat(given.c_str(), &info) == 0) {
        if (S_ISLNK(info.st_mode)) {
            char* target = realpath(given.c_str(), nullptr);
            if (target != nullptr) {
                path = target;
                free(target);
            }
        }
        existed = stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    }
    size_t slash = path.find_last_of('/');
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // A hidden name of our own in the same folder, so the rename stays within one file system.
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < kTempNameAttempts && fd < 0; ++attempt) {
        temp = folder + "." + name + ".tmp" + std::to_string(getpid()) + "-" +
               std::to_string(g_tempCounter.fetch_add(1));
        fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    bool ok = WriteAll(fd, bytes);
    // The replaced file keeps the permissions its owner gave it.
    if (ok && existed)
        fchmod(fd, info.st_mode & 07777);
    if (close(fd) != 0)
        ok = false;
    if (ok && rename(temp.c_str(), path.c_str()) != 0)
        ok = false;
    if (!ok)
        unlink(temp.c_str());
    return ok;
}

bool ReplaceTextFile(const std::string& path, std::string_view text) {
    return ReplaceFileBytes(path, ToCrlf(text));
}
