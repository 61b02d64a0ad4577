// A top-level window as its owner describes it to any shell: its title, its
// client size, the layout rows of its child controls, and the tray icon,
// popup menu and timer it hosts. Each shell's own description adds beside it
// what only its system needs.
#pragma once

#include <array>
#include <vector>

#include "controls/Components.h"
#include "controls/HistoryWindow.h"
#include "controls/Layout.h"
#include "controls/ProgramsDialog.h"

namespace kvl {

// One picture of each TrayIconKind, in its order; the Application one is
// also the window's.
template <typename Icon>
using IconsByKind = std::array<Icon, 3>;

struct WindowDescription {
    const char* title;
    int clientWidth, clientHeight;       // 96-DPI pixels
    std::vector<ControlLayout> rows;     // creation order, which is the tab order
    TrayIcon* trayIcon;                  // or none
    PopupMenu* trayMenu;                 // the tray icon's popup menu, or none
    Timer* timer;                        // or none
    HistoryWindow* history = nullptr;    // the window of its own the tray menu opens, or none
    ProgramsDialog* programs = nullptr;  // the dialog of the program rules, or none
};

}  // namespace kvl
