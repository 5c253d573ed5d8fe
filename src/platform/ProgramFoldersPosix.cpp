#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/Paths.h"
#include "platform/ProgramFoldersSystem.h"

namespace {

/// The folder an XDG variable names, when it names an absolute path; else the home folder's
/// default under it (the base directory rules ignore a relative path).
std::string XdgFolder(const char* variable, const char* underHome) {
    // Trailing slashes go ("HOME=/home/ann/" is common); the caller adds its own.
    auto trimmed = [](std::string folder) {
        while (!folder.empty() && folder.back() == '/')
            folder.pop_back();
        return folder;
    };
    const char* value = std::getenv(variable);
    if (value && value[0] == '/')
        return trimmed(value);
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/')
        return "";
    return trimmed(home) + underHome;
}

}  // namespace

bool SystemUserFolders(std::string& settings, std::string& data) {
    const std::string config = XdgFolder("XDG_CONFIG_HOME", "/.config");
    const std::string share = XdgFolder("XDG_DATA_HOME", "/.local/share");
    if (config.empty() || share.empty() || config[0] != '/' || share[0] != '/')
        return false;
    settings = config + "/trelvik/";
    data = share + "/trelvik/";
    return true;
}

bool SystemFolderTakesNewFiles(const std::string& folder) {
    // A real attempt, not access(): it is what the program will do, and it answers the same for a
    // read-only mount, an access list or a root without the right to override permissions.
    const std::string probe = folder + ".trelvik-probe-" + std::to_string(getpid());
    const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    close(fd);
    unlink(probe.c_str());
    return true;
}
