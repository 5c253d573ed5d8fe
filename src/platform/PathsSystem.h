#pragma once

#include <string>
#include <vector>

// The system's half of Paths.h (PathsPosix.cpp, PathsWin32.cpp).

/// The running executable's full path as the system reports it, '/' between folders; "" when
/// the system cannot say.
std::string SystemExecutablePath();

/// Where the system keeps installed programs' resources, each ending with '/' (Linux:
/// /usr/share/trelvik/; none on Windows, where they stay with the program).
std::vector<std::string> SystemResourceFolders();
