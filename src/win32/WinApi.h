#pragma once

// The Windows headers for the front end, in the one order that works with the program's own
// names: the program's headers declare a few names the Windows headers later make macros of
// (IDOK, MB_OK, WM_USER, PBT_...), so they come first, and the two macros that would rename the
// host's own members (DrawText, MessageBox, PostMessage) are undone after.

#include "app/Resource.h"
#include "display/Canvas.h"
#include "platform/Host.h"

// clang-format off
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
// clang-format on

#undef DrawText
#undef MessageBox
#undef PostMessage
