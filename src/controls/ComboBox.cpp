#include "controls/ComboBox.h"

namespace kvl {

void ComboBox::SetPeer(IComboBoxPeer* peer) {
    peer_ = peer;
    if (!peer_) return;
    for (const auto& item : items_) peer_->AddItem(item);
    peer_->SetText(text_);
    if (itemIndex_ >= 0) peer_->SetItemIndex(itemIndex_);
    if (!visible_) peer_->SetVisible(false);
}

void ComboBox::SetVisible(bool visible) {
    if (visible == visible_) return;
    visible_ = visible;
    if (peer_) peer_->SetVisible(visible_);
}

void ComboBox::AddItem(std::string text) {
    items_.push_back(std::move(text));
    if (peer_) peer_->AddItem(items_.back());
}

void ComboBox::SetItemIndex(int index) {
    if (index < 0 || index >= ItemCount()) {
        itemIndex_ = -1;
        if (peer_) peer_->SetItemIndex(-1);
        return;
    }
    itemIndex_ = index;
    text_ = items_[static_cast<std::size_t>(index)];
    if (peer_) peer_->SetItemIndex(index);
}

void ComboBox::ShowText(std::string text) {
    itemIndex_ = -1;
    text_ = std::move(text);
    if (!peer_) return;
    peer_->SetItemIndex(-1);
    peer_->SetText(text_);
}

void ComboBox::UserPicked(int index) {
    if (!visible_) return;
    itemIndex_ = (index >= 0 && index < ItemCount()) ? index : -1;
    if (itemIndex_ >= 0) text_ = items_[static_cast<std::size_t>(itemIndex_)];
    if (OnChange) OnChange();
}

void ComboBox::UserTyped(std::string text) {
    if (!visible_) return;
    text_ = std::move(text);
    itemIndex_ = -1;
    if (OnChange) OnChange();
}

}  // namespace kvl
