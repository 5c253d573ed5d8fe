#pragma once

#include <string>

/// Where a shell shortcut (a ".lnk" file, as Explorer drops it for a shortcut) leads: the file or
/// folder it names, or "" when the path is no shortcut, cannot be read, or names no file-system
/// item. The shortcut is read, not resolved: nothing is searched and no window is shown.
std::wstring ShortcutTarget(const std::wstring& path);
