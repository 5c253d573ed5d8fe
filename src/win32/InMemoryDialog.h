#pragma once

#include "win32/WinApi.h"

#include <string>
#include <vector>

#include "ui/DialogTemplate.h"

// A layout table turned into the dialog template the Windows dialog manager reads
// (DLGTEMPLATEEX), so the windows are real dialogs: the dialog font, its units, the tab order
// and the keyboard's Enter and Esc all come from the system, and the table stays the one source
// of every control's place.

/// Texts of the table use "\n" for a line break; the controls want "\r\n".
std::wstring DialogText(const std::string& utf8);
/// And back: "\r\n" read from a control becomes "\n".
std::string FromDialogText(const std::wstring& wide);

/// Window styles of a control of this kind (WS_CHILD and WS_VISIBLE included). `text` matters
/// for buttons, which wrap their text when it holds a line break.
DWORD ControlStyle(ControlKind kind, const char* text);

/// The template of `dialog` with the window style `style` and extended style `exStyle`, ready
/// for CreateDialogIndirectParamW / DialogBoxIndirectParamW. WORD-typed storage keeps the
/// alignment the dialog manager requires. `face` replaces the layout's face when given.
std::vector<WORD> BuildDialogTemplate(const DialogTemplate& dialog, DWORD style, DWORD exStyle,
                                      const std::wstring& face = std::wstring());

/// The radio groups of a layout, by id in the table's order, for the host's checking by program.
std::vector<std::vector<int>> RadioGroups(const DialogTemplate& layout);

/// When the dialog's font has a cell taller than its size (a stand-in for the face the layout
/// names, on a Windows without that face or under Wine), gives the controls that font at the
/// named face's cell height, so the texts fit their places as designed. Returns that font (the
/// caller deletes it after the dialog), or null when the dialog's own font is kept.
HFONT FitStandInFont(HWND dialog, const DialogTemplate& layout);
