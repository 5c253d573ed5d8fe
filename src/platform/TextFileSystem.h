#pragma once

#include <string>
#include <string_view>

// The system's half of TextFile.h (TextFilePosix.cpp, TextFileWin32.cpp): besides the functions
// declared there that touch files, this one.

/// Writes `bytes` unchanged to the file, creating it when missing: at its end when `append`,
/// else in place of what it held. False when the file cannot be opened or a write fails.
bool WriteWholeFile(const std::string& path, std::string_view bytes, bool append);
