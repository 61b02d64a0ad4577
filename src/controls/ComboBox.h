// A drop-down combo box with an edit field: the items, the selection and the
// edit text, with the change event the user's picks and typing raise.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "controls/Peers.h"
#include "platform/SystemPorts.h"

namespace kvl {

class ComboBox : NonCopyable {
public:
    explicit ComboBox(std::string designText = std::string()) : text_(std::move(designText)) {}

    void SetPeer(IComboBoxPeer* peer);

    void AddItem(std::string text);
    int ItemCount() const noexcept { return static_cast<int>(items_.size()); }
    const std::string& Item(int index) const { return items_.at(static_cast<std::size_t>(index)); }
    const std::string& Text() const noexcept { return text_; }
    int ItemIndex() const noexcept { return itemIndex_; }

    // Selecting from code shows the item and runs no handler; an index outside
    // the items selects nothing and leaves the edit text.
    void SetItemIndex(int index);
    // Selects nothing and shows `text` in the edit field, from code.
    void ShowText(std::string text);
    // Whether it is shown; a hidden box takes nothing from the user.
    bool Visible() const noexcept { return visible_; }
    void SetVisible(bool visible);

    // What the user did: picked an item, or typed in the edit field (which
    // leaves no item selected). Both run OnChange.
    void UserPicked(int index);
    void UserTyped(std::string text);

    std::function<void()> OnChange;

private:
    std::vector<std::string> items_;
    std::string text_;
    int itemIndex_ = -1;
    bool visible_ = true;
    IComboBoxPeer* peer_ = nullptr;
};

}  // namespace kvl
