// The native half of a PopupMenu: a Win32 popup menu whose items are the
// native halves of their MenuItems.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "controls/Components.h"
#include "controls/win32/EventGuard.h"
#include "platform/win32/Handles.h"

namespace kvl::win32 {

class PopupMenuPeer {
public:
    // The component and its items outlive the peer.
    PopupMenuPeer(PopupMenu& component, IEventGuard& guard);
    PopupMenuPeer(const PopupMenuPeer&) = delete;
    PopupMenuPeer& operator=(const PopupMenuPeer&) = delete;
    ~PopupMenuPeer();

    // At the cursor, owned by `window`, after the component's popup event;
    // the chosen item's click runs after the menu closed.
    void Show(HWND window) noexcept;

private:
    class Item;
    PopupMenu& component_;
    IEventGuard& guard_;
    UniqueMenu menu_;
    std::vector<std::unique_ptr<Item>> items_;
};

}  // namespace kvl::win32
