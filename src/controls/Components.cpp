#include "controls/Components.h"

#include <algorithm>

namespace kvl {

namespace {
constexpr std::size_t kLabelReserve = 64;  // longer than any text the program shows in a label
}

Label::Label(std::string_view caption) : caption_(caption) {
    caption_.reserve(kLabelReserve);
}

void Label::SetCaption(std::string_view caption) {
    caption_.assign(caption.data(), caption.size());
    if (peer_) peer_->SetText(caption_);
}

void Label::SetVisible(bool visible) {
    if (visible == visible_) return;
    visible_ = visible;
    if (peer_) peer_->SetVisible(visible_);
}

void Label::SetPeer(ITextPeer* peer) {
    peer_ = peer;
    if (!peer_) return;
    peer_->SetText(caption_);
    if (!visible_) peer_->SetVisible(false);
}

int TrackBar::Clamp(int position) const noexcept {
    return std::clamp(position, Min, Max);
}

void TrackBar::SetPosition(int position) {
    const int clamped = Clamp(position);
    if (clamped == position_) return;
    position_ = clamped;
    if (peer_) peer_->SetPosition(position_);
    if (OnChange) OnChange();
}

void TrackBar::UserMoved(int position) {
    position_ = Clamp(position);
    if (OnChange) OnChange();
}

void TrackBar::SetPeer(ITrackBarPeer* peer) {
    peer_ = peer;
    if (peer_) peer_->SetPosition(position_);
}

void Timer::Apply() {
    if (!peer_) return;
    if (enabled_ && interval_ > 0)
        peer_->Start(interval_);
    else
        peer_->Stop();
}

void Timer::SetInterval(int intervalMs) {
    if (intervalMs == interval_) return;
    interval_ = intervalMs;
    if (enabled_) Apply();
}

void Timer::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    Apply();
}

void Timer::SetPeer(ITimerPeer* peer) {
    peer_ = peer;
    Apply();
}

void Action::SetChecked(bool checked) {
    if (checked == checked_) return;
    checked_ = checked;
    for (const auto& listener : listeners_) (*listener)(checked_);
}

void Action::Execute() {
    if (autoCheck_) SetChecked(!checked_);
    if (OnExecute) OnExecute();
}

MenuItem::MenuItem(Action& action) : action_(action) {
    action_.AddCheckedListener([this](bool checked) {
        if (peer_) peer_->SetChecked(checked);
    });
}

void MenuItem::SetPeer(IMenuItemPeer* peer) {
    peer_ = peer;
    if (peer_) peer_->SetChecked(action_.Checked());
}

TrayIcon::TrayIcon(std::string_view hint) : hint_(hint) {
    hint_.reserve(kMaxHint + 1);
}

void TrayIcon::SetHint(std::string_view hint) {
    if (hint.size() > kMaxHint) hint = hint.substr(0, kMaxHint);
    hint_.assign(hint.data(), hint.size());
    if (peer_) peer_->SetHint(hint_);
}

void TrayIcon::SetIcon(TrayIconKind icon) {
    icon_ = icon;
    if (peer_) peer_->SetIcon(icon_);
}

void TrayIcon::SetPeer(ITrayPeer* peer) {
    peer_ = peer;
    if (peer_) {
        peer_->SetIcon(icon_);
        peer_->SetHint(hint_);
    }
}

}  // namespace kvl
