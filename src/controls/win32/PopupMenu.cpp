#include "controls/win32/PopupMenu.h"

namespace kvl::win32 {
namespace {

// Command identifiers of the items, top to bottom.
constexpr UINT kFirstItemId = 201;

}  // namespace

class PopupMenu::Item final : public IMenuItemPeer {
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

private:
    MenuItem& component_;
    HMENU menu_;
    UINT id_;
};

PopupMenu::PopupMenu(const std::vector<MenuItem*>& items, IEventGuard& guard)
    : menu_(::CreatePopupMenu()), guard_(guard) {
    if (!menu_) return;
    items_.reserve(items.size());
    UINT id = kFirstItemId;
    for (MenuItem* item : items) items_.push_back(std::make_unique<Item>(*item, menu_.get(), id++));
}

// The items detach before the menu they live in goes.
PopupMenu::~PopupMenu() {
    items_.clear();
}

// The menu closes when the user clicks elsewhere only if its owner is the
// foreground window, and only once another message follows.
void PopupMenu::Show(HWND window) noexcept {
    if (!menu_) return;
    POINT at{};
    ::GetCursorPos(&at);
    ::SetForegroundWindow(window);
    const auto command = static_cast<UINT>(::TrackPopupMenu(
        menu_.get(), TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY, at.x, at.y, 0, window, nullptr));
    ::PostMessageA(window, WM_NULL, 0, 0);
    if (command < kFirstItemId || command - kFirstItemId >= items_.size()) return;
    MenuItem& item = items_[command - kFirstItemId]->Component();
    guard_.Call([&item] { item.Click(); });
}

}  // namespace kvl::win32
