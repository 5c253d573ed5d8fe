#pragma once

#include "win32/WinApi.h"

/// The modal options dialog over `owner`, made from its layout table. `browser` comes in as the
/// current choice and goes out as the choice made; true for OK, false for Cancel or Esc or the
/// close box (then `browser` is unchanged).
bool RunOptionsDialog(HINSTANCE instance, HWND owner, int& browser);
