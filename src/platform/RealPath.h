#pragma once

#include <string>

// Where a path really leads, for the page server's check that a file it serves lies inside its
// folder: every link on the way followed (symbolic links, and on Windows junctions too), "." and
// ".." resolved.

/// The full path `path` leads to, as UTF-8 with '/' between folders, and whether it is a plain
/// file (not a folder, not a device). False when nothing is there.
bool FindRealPath(const std::string& path, std::string& real, bool& regularFile);
