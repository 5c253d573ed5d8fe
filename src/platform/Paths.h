#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

// Where the program lives. Files that belong beside the executable are built from its folder,
// which always ends with '/'.

/// Full path of the running executable (or of the override set for tests and the headless runner).
std::string GetExecutablePath();
/// Folder of the executable, ending with '/'.
std::string GetExecutableDir();
/// File name of the executable without its extension.
std::string GetExecutableName();
/// Pretends the executable is at this path; an empty text restores the real one.
void SetExecutablePathOverride(const std::string& path);
/// The folder the running executable really is in, ending with '/' (the override above does not
/// move it).
std::string GetProgramDir();
/// The folder of the program's own resources (realtime.html, gmapver.js, leaflet/), ending with
/// '/', wherever the data goes: the first that holds realtime.html of the executable's folder
/// (override included), the share/trelvik folder beside its bin folder, the same two for the
/// real executable, then the system's own (/usr/share/trelvik on Linux); the real executable's
/// folder when none does. Everything that reads or copies a resource asks here, so that where
/// they are is said once.
std::string GetResourceDir();

/// Splits a path into folder (with its trailing '/', empty when there is none), name without
/// extension and extension (with its dot: ".ini"; empty when there is none).
void SplitPath(const std::string& path, std::string& folder, std::string& name, std::string& ext);

bool IsDirectory(const std::string& path);
bool IsRegularFile(const std::string& path);
bool PathExists(const std::string& path);
/// Removes the file; false when it cannot (missing, a folder, in use).
bool RemoveFile(const std::string& path);
/// The UTF-8 path for std::filesystem, which would otherwise read a narrow text in the system's
/// code page on Windows.
std::filesystem::path Utf8Path(const std::string& path);
/// The path as UTF-8 text with '/' between folders, the form every path has inside the program.
std::string PathText(const std::filesystem::path& path);
/// Opens the file with the C library's `mode` ("rb", "wb", ...), the path given as UTF-8; null
/// when it cannot.
std::FILE* OpenFile(const std::string& path, const char* mode);
