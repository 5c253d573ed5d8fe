#pragma once

#include <string>

// The system's half of Paths.h (PathsPosix.cpp, PathsWin32.cpp).

/// The running executable's full path as the system reports it, '/' between folders; "" when
/// the system cannot say.
std::string SystemExecutablePath();
