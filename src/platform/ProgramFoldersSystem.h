#pragma once

#include <string>

// The system's half of ProgramFolders.h (ProgramFoldersPosix.cpp, ProgramFoldersWin32.cpp).

/// The user's folders for a program whose own folder takes no new files: the settings folder
/// and the data folder, each ending with '/'. False when the system names no folder of the
/// user's (no home folder).
bool SystemUserFolders(std::string& settings, std::string& data);

/// True when a file that did not exist could be made in `folder` (ending with '/'); it is
/// removed again.
bool SystemFolderTakesNewFiles(const std::string& folder);
