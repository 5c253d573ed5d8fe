#pragma once

#include "win32/WinApi.h"

#include <string>

#include "ui/DialogTemplate.h"

// The face the program's dialogs wear and the pixels of their units. The layouts name
// "MS UI Gothic", which a Windows set up outside Japan may lack; the dialogs then take the first
// of the Japanese UI faces that is there, or the system's message font. Whatever the face, the
// layout keeps the pixels it was made for (the travel panel beside the controls is drawn in
// pixels), and the texts get the cell height of the layout's font size.

/// Whether `face` can be drawn here: installed, or named in the system's font substitutes for
/// a face that is installed.
bool IsFaceAvailable(const std::wstring& face);

/// The face for a dialog whose layout names `preferred`: that face when available, else
/// "Yu Gothic UI", "Meiryo UI", and last the system's message font.
std::wstring ChooseDialogFace(const std::wstring& preferred);

/// The pixels of a rectangle in `layout`'s dialog units on this screen: a unit is a quarter of
/// the width and an eighth of the height of a base cell as high as the layout's font size (12 x 6
/// pixels for 9 points at 96 DPI, which is what "MS UI Gothic" gives), whatever face stands in.
RECT DesignPixels(const DialogTemplate& layout, int x, int y, int width, int height);

/// Places every control of a dialog made from `layout` (in the table's order) and the dialog's
/// client area at their design pixels, and gives the controls the dialog's face at the cell
/// height of the layout's size. Returns that font (the caller deletes it after the dialog), or
/// null when it could not be made.
HFONT ApplyDesignLayout(HWND dialog, const DialogTemplate& layout);
