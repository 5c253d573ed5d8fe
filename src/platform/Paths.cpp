#include "platform/Paths.h"

#include <sys/stat.h>
#include <unistd.h>
#include <climits>
#include <mutex>
#include <vector>

namespace {

std::mutex g_mutex;
std::string g_override;

std::string ReadProcSelfExe() {
    // The link target can in principle be longer than PATH_MAX; grow until it fits.
    std::vector<char> buffer(PATH_MAX);
    for (;;) {
        ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
            return std::string();
        if (static_cast<size_t>(length) < buffer.size()) {
            return std::string(buffer.data(), static_cast<size_t>(length));
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

std::string GetExecutablePath() {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!g_override.empty())
            return g_override;
    }
    return ReadProcSelfExe();
}

std::string GetExecutableDir() {
    std::string folder, name, ext;
    SplitPath(GetExecutablePath(), folder, name, ext);
    return folder.empty() ? std::string("./") : folder;
}

std::string GetExecutableName() {
    std::string folder, name, ext;
    SplitPath(GetExecutablePath(), folder, name, ext);
    return name;
}

void SetExecutablePathOverride(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_override = path;
}

void SplitPath(const std::string& path, std::string& folder, std::string& name, std::string& ext) {
    size_t slash = path.find_last_of('/');
    size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    folder = path.substr(0, nameStart);
    std::string fileName = path.substr(nameStart);
    // The extension starts at the last dot of the file name; a leading dot (".profile") belongs
    // to the name, as it does for hidden files on this platform.
    size_t dot = fileName.find_last_of('.');
    if (dot == std::string::npos || dot == 0) {
        name = fileName;
        ext.clear();
    } else {
        name = fileName.substr(0, dot);
        ext = fileName.substr(dot);
    }
}

bool IsDirectory(const std::string& path) {
    struct stat info {};
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsRegularFile(const std::string& path) {
    struct stat info {};
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool PathExists(const std::string& path) {
    struct stat info {};
    return !path.empty() && stat(path.c_str(), &info) == 0;
}
