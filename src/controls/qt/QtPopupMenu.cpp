/*
 * Turns a component's items into a QMenu and ties each action to its item in both directions. A
 * triggered action runs the item's Click through the guard, and a check set on the item reaches
 * the action through the item's peer. A null entry becomes a separator and gets no peer, so
 * positions in items_ can differ from those in the menu.
 */
#include "controls/qt/QtPopupMenu.h"

#include <QAction>
#include <QMenu>

#include "controls/qt/QtText.h"

namespace kvl::qt {

class PopupMenuPeer::Item final : public IMenuItemPeer {
public:
    Item(MenuItem& item, QAction* action, IEventGuard& guard) : item_(item), action_(action) {
        // Qt ignores setChecked on an action that is not checkable, so this has to come first.
        action_->setCheckable(item.ShowsCheck());
        action_->setChecked(item.Checked());
        item_.SetPeer(this);
        // triggered comes from a choice in the menu, not from setChecked, so SetChecked and Sync
        // cause no Click.
        QObject::connect(action_, &QAction::triggered, action_,
                         [this, &guard] { guard.Call([&] { item_.Click(); }); });
    }
    ~Item() override { item_.SetPeer(nullptr); }
    void SetChecked(bool checked) override { action_->setChecked(checked); }
    void Sync() { action_->setChecked(item_.Checked()); }

private:
    MenuItem& item_;
    QAction* action_;
};

PopupMenuPeer::PopupMenuPeer(PopupMenu& component, IEventGuard& guard) : menu_(std::make_unique<QMenu>()) {
    for (MenuItem* item : component.Items()) {
        if (item == nullptr) {
            menu_->addSeparator();
            continue;
        }
        QAction* action = menu_->addAction(ToQt(item->Caption()));
        items_.push_back(std::make_unique<Item>(*item, action, guard));
    }
    PopupMenu* popup = &component;
    QObject::connect(menu_.get(), &QMenu::aboutToShow, menu_.get(), [this, popup, &guard] {
        guard.Call([popup] { popup->Popup(); });
        for (const auto& item : items_) item->Sync();
    });
}

PopupMenuPeer::~PopupMenuPeer() = default;

}  // namespace kvl::qt
