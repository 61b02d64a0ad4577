// The components a window is built from: plain objects that hold their state
// and raise their events. The behaviour every backend shares lives here,
// once; a backend only gives each component its native peer.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "controls/Peers.h"
#include "platform/SystemPorts.h"

namespace kvl {

class Label : NonCopyable {
public:
    explicit Label(std::string_view caption = {});
    const std::string& Caption() const noexcept { return caption_; }
    // Reuses the text's storage: updating a label on every tick allocates nothing.
    void SetCaption(std::string_view caption);
    // Whether it is shown; a hidden label takes no click.
    bool Visible() const noexcept { return visible_; }
    void SetVisible(bool visible);
    void SetPeer(ITextPeer* peer);
    void Click() {
        if (visible_ && OnClick) OnClick();
    }
    std::function<void()> OnClick;

private:
    std::string caption_;
    bool visible_ = true;
    ITextPeer* peer_ = nullptr;
};

class TrackBar : NonCopyable {
public:
    TrackBar(int min, int max, int pageSize, int frequency, int position) noexcept
        : Min(min), Max(max), PageSize(pageSize), Frequency(frequency), position_(position) {}

    int Position() const noexcept { return position_; }
    // From code: clamps to [Min, Max]; runs OnChange before returning, only
    // when the position changed.
    void SetPosition(int position);
    // From the user (mouse or keyboard): every move runs OnChange, even one
    // that ends where it began.
    void UserMoved(int position);
    void SetPeer(ITrackBarPeer* peer);

    const int Min, Max, PageSize, Frequency;
    static constexpr int LineSize = 1;
    static constexpr int ThumbLength = 15;
    std::function<void()> OnChange;

private:
    int Clamp(int position) const noexcept;
    int position_;
    ITrackBarPeer* peer_ = nullptr;
};

class Timer : NonCopyable {
public:
    Timer(int intervalMs, bool enabled) noexcept : interval_(intervalMs), enabled_(enabled) {}
    int Interval() const noexcept { return interval_; }
    bool Enabled() const noexcept { return enabled_; }
    // An unchanged interval leaves a running timer alone; a changed one
    // restarts its period.
    void SetInterval(int intervalMs);
    void SetEnabled(bool enabled);
    void SetPeer(ITimerPeer* peer);
    // One period has passed (the backend calls this).
    void Fire() {
        if (enabled_ && OnTimer) OnTimer();
    }
    std::function<void()> OnTimer;

private:
    void Apply();
    int interval_;
    bool enabled_;
    ITimerPeer* peer_ = nullptr;
};

// A command shared by buttons and menu items.
class Action : NonCopyable {
public:
    Action(std::string_view caption, bool autoCheck) : caption_(caption), autoCheck_(autoCheck) {}
    const std::string& Caption() const noexcept { return caption_; }
    bool AutoCheck() const noexcept { return autoCheck_; }
    bool Checked() const noexcept { return checked_; }
    void SetChecked(bool checked);
    // An action that toggles its check mark flips it before its handler runs.
    void Execute();
    std::function<void()> OnExecute;
    // Told of every change of the check mark.
    template <typename Listener>
    void AddCheckedListener(Listener&& listener) {
        listeners_.push_back(std::make_unique<std::function<void(bool)>>(std::forward<Listener>(listener)));
    }

private:
    std::string caption_;
    bool autoCheck_;
    bool checked_ = false;
    // Each made in its place, never moved: the i686 link-time optimiser of
    // this toolchain fails on the moves of a growing vector of functions
    // (internal compiler error in binds_to_current_def_p).
    std::vector<std::unique_ptr<std::function<void(bool)>>> listeners_;
};

// A push button showing its action's caption (never its check mark).
class Button : NonCopyable {
public:
    explicit Button(Action& action) noexcept : action_(action) {}
    const std::string& Caption() const noexcept { return action_.Caption(); }
    void Click() { action_.Execute(); }

private:
    Action& action_;
};

class MenuItem : NonCopyable {
public:
    explicit MenuItem(Action& action);
    const std::string& Caption() const noexcept { return action_.Caption(); }
    bool ShowsCheck() const noexcept { return action_.AutoCheck(); }
    bool Checked() const noexcept { return action_.Checked(); }
    void Click() { action_.Execute(); }
    void SetPeer(IMenuItemPeer* peer);

private:
    Action& action_;
    IMenuItemPeer* peer_ = nullptr;
};

// A popup menu: its items top to bottom, a null item a separator line.
class PopupMenu : NonCopyable {
public:
    explicit PopupMenu(std::vector<MenuItem*> items) : items_(std::move(items)) {}
    const std::vector<MenuItem*>& Items() const noexcept { return items_; }
    // Just before the menu shows (the backend calls this).
    void Popup() {
        if (OnPopup) OnPopup();
    }
    std::function<void()> OnPopup;

private:
    std::vector<MenuItem*> items_;
};

class TrayIcon : NonCopyable {
public:
    static constexpr std::size_t kMaxHint = 127;

    explicit TrayIcon(std::string_view hint);
    const std::string& Hint() const noexcept { return hint_; }
    // Longer texts are cut to the 127 characters the notification area holds.
    void SetHint(std::string_view hint);
    TrayIconKind Icon() const noexcept { return icon_; }
    void SetIcon(TrayIconKind icon);
    void SetPeer(ITrayPeer* peer);

    // Gestures, as the backend recognises them: a press and release is one
    // click; a double click raises its own event after the click of its
    // first half. The right button opens the menu (backend only).
    void Click() {
        if (OnClick) OnClick();
    }
    void DblClick() {
        if (OnDblClick) OnDblClick();
    }
    std::function<void()> OnClick;
    std::function<void()> OnDblClick;

private:
    std::string hint_;
    TrayIconKind icon_ = TrayIconKind::Application;
    ITrayPeer* peer_ = nullptr;
};

}  // namespace kvl
