#pragma once

#include <QButtonGroup>
#include <QWidget>
#include <map>
#include <vector>

#include "gui/DialogFont.h"
#include "ui/DialogTemplate.h"

/// The widgets of a dialog layout, made on one parent and placed in pixels.
struct BuiltDialog {
    /// In layout order, with the layout entry each widget was made from.
    std::vector<std::pair<const ControlTemplate*, QWidget*>> controls;
    /// The widgets that have an id.
    std::map<int, QWidget*> byId;
    /// One exclusive group per run of radios that starts with the first of its group.
    std::vector<QButtonGroup*> radioGroups;
};

/// Makes every control of `dialog` as a child of `parent`, at its place converted with `units`,
/// in layout order, so that keyboard order and stacking follow the layout.
BuiltDialog BuildDialogControls(const DialogTemplate& dialog, QWidget* parent,
                                const DialogUnits& units);
