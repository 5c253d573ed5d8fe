#include "platform/ProgramFolders.h"

#include <system_error>

#include "platform/Paths.h"
#include "platform/ProgramFoldersSystem.h"

namespace {

std::string WithSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

bool MakeFolder(const std::string& folder) {
    std::error_code error;
    std::filesystem::create_directories(Utf8Path(folder), error);
    return IsDirectory(folder);
}

}  // namespace

bool FolderTakesNewFiles(const std::string& folder) {
    return !folder.empty() && IsDirectory(folder) && SystemFolderTakesNewFiles(WithSlash(folder));
}

ProgramFolders GetProgramFolders() {
    const std::string executableDir = GetExecutableDir();
    ProgramFolders folders;
    folders.settings = folders.data = executableDir;
    folders.resources = GetResourceDir();
    // Only a folder that is there and refuses new files sends them elsewhere: a missing one (a
    // program deleted while it runs, a made-up path) keeps the paths it always had.
    if (executableDir.empty() || !IsDirectory(executableDir) || FolderTakesNewFiles(executableDir))
        return folders;

    std::string settings, data;
    if (!SystemUserFolders(settings, data))
        return folders;
    settings = WithSlash(settings);
    data = WithSlash(data);
    if (!MakeFolder(settings) || !MakeFolder(data))
        return folders;
    folders.settings = settings;
    folders.data = data;
    folders.besideExecutable = false;
    return folders;
}
