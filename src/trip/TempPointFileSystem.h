#pragma once

#include <cstddef>

// What the system halves of the temp point reader (TempPointFilePosix.cpp,
// TempPointFileWin32.cpp) share with the rest of it: they hold Open, Close and Refill.

constexpr size_t READ_BUFFER_BYTES = 64 * 1024;  // of the file at a time
