#pragma once

#include <string>
#include <vector>

#include "platform/Control.h"
#include "ui/DropEvent.h"

constexpr int DROP_ANY = 0;
constexpr int DROP_FILES_ONLY = 1;
constexpr int DROP_FOLDERS_ONLY = 2;

/// An edit field that takes a path dropped from the file manager: the first path only, checked
/// against the field's mode, refusals shown in a message box; the listener is told either way.
class CDropEdit : public CControl {
  public:
    using CControl::CControl;

    /// The front end calls this with the dropped local paths (in drop order).
    void OnDropFiles(const std::vector<std::string>& paths);

    int m_dropMode = DROP_ANY;
    IDropEvent* m_dropListener = nullptr;  // not owned
    int m_dropId = 0;
};
