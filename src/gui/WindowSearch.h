#pragma once

#include <QString>

/// True when a top-level window titled exactly `title` exists: one of this program's own
/// windows, or, on an X11 display, any client window of the desktop (the window manager's
/// client list, or the root window's children when no window manager keeps one). On Wayland a
/// program cannot see other programs' windows, so only this program's own windows and those of
/// X11 programs running under XWayland are found; elsewhere, only this program's own windows.
bool FindWindowByTitle(const QString& title);

/// Whether the search can see other programs' windows here (an X11 display was reached).
bool CanSearchOtherWindows();
