// The native half of a PopupMenu: a QMenu whose actions are the native
// halves of their MenuItems. The tray icon opens it.
#pragma once

#include <memory>
#include <vector>

#include "controls/Components.h"
#include "controls/ShellClient.h"

class QMenu;

namespace kvl::qt {

class PopupMenuPeer {
public:
    // The component and its items outlive the peer.
    PopupMenuPeer(PopupMenu& component, IEventGuard& guard);
    ~PopupMenuPeer();
    PopupMenuPeer(const PopupMenuPeer&) = delete;
    PopupMenuPeer& operator=(const PopupMenuPeer&) = delete;

    // Before it shows, the component's popup event runs and the check marks
    // follow what it left.
    QMenu* Menu() const noexcept { return menu_.get(); }

private:
    class Item;
    std::unique_ptr<QMenu> menu_;
    std::vector<std::unique_ptr<Item>> items_;  // detach before the menu goes
};

}  // namespace kvl::qt
