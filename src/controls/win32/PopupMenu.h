// A popup menu of menu items, each the native half of its MenuItem.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "controls/Components.h"
#include "controls/win32/EventGuard.h"
#include "platform/win32/Handles.h"

namespace kvl::win32 {

class PopupMenu {
public:
    // The items top to bottom; they outlive the menu.
    PopupMenu(const std::vector<MenuItem*>& items, IEventGuard& guard);
    PopupMenu(const PopupMenu&) = delete;
    PopupMenu& operator=(const PopupMenu&) = delete;
    ~PopupMenu();

    // At the cursor, owned by `window`; the chosen item's click runs after
    // the menu closed.
    void Show(HWND window) noexcept;

private:
    class Item;
    UniqueMenu menu_;
    std::vector<std::unique_ptr<Item>> items_;
    IEventGuard& guard_;
};

}  // namespace kvl::win32
