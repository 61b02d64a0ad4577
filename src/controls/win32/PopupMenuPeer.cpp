#include "controls/win32/PopupMenuPeer.h"

namespace kvl::win32 {
namespace {

// Command identifiers of the items, top to bottom.
constexpr UINT kFirstItemId = 201;

}  // namespace

class PopupMenuPeer::Item final : public IMenuItemPeer {
public:
    Item(MenuItem& component, HMENU menu, UINT id) : component_(component), menu_(menu), id_(id) {
        ::AppendMenuA(menu_, MF_STRING, id_, component_.Caption().c_str());
        component_.SetPeer(this);
    }
    ~Item() override { component_.SetPeer(nullptr); }
    Item(const Item&) = delete;
    Item& operator=(const Item&) = delete;

    void SetChecked(bool checked) override {
        ::CheckMenuItem(menu_, id_, MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
    }
    MenuItem& Component() const noexcept { return component_; }
    UINT Id() const noexcept { return id_; }

private:
    MenuItem& component_;
    HMENU menu_;
    UINT id_;
};

PopupMenuPeer::PopupMenuPeer(PopupMenu& component, IEventGuard& guard)
    : component_(component), guard_(guard), menu_(::CreatePopupMenu()) {
    if (!menu_) return;
    UINT id = kFirstItemId;
    for (MenuItem* item : component_.Items()) {
        if (item == nullptr)
            ::AppendMenuA(menu_.get(), MF_SEPARATOR, 0, nullptr);
        else
            items_.push_back(std::make_unique<Item>(*item, menu_.get(), id++));
    }
}

// The items detach before the menu they live in goes.
PopupMenuPeer::~PopupMenuPeer() {
    items_.clear();
}

// The menu closes when the user clicks elsewhere only if its owner is the
// foreground window, and only once another message follows.
void PopupMenuPeer::Show(HWND window) noexcept {
    if (!menu_) return;
    guard_.Call([this] { component_.Popup(); });
    POINT at{};
    ::GetCursorPos(&at);
    ::SetForegroundWindow(window);
    const auto command = static_cast<UINT>(::TrackPopupMenu(
        menu_.get(), TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY, at.x, at.y, 0, window, nullptr));
    ::PostMessageA(window, WM_NULL, 0, 0);
    for (const auto& item : items_) {
        if (item->Id() != command) continue;
        MenuItem& chosen = item->Component();
        guard_.Call([&chosen] { chosen.Click(); });
        return;
    }
}

}  // namespace kvl::win32
