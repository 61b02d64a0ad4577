// The native side of each component, told of every change made from code.
// A backend implements these; the components in this folder call them.
#pragma once

#include <string>
#include <string_view>

namespace kvl {

class ITextPeer {
public:
    virtual ~ITextPeer() = default;
    virtual void SetText(std::string_view text) = 0;
    // A native control is made shown; told only of a change.
    virtual void SetVisible(bool visible) = 0;
};

class IComboBoxPeer {
public:
    virtual ~IComboBoxPeer() = default;
    virtual void AddItem(const std::string& text) = 0;
    virtual void SetItemIndex(int index) = 0;
    virtual void SetText(const std::string& text) = 0;
    virtual void SetVisible(bool visible) = 0;  // as ITextPeer's
};

class ITrackBarPeer {
public:
    virtual ~ITrackBarPeer() = default;
    virtual void SetPosition(int position) = 0;
};

class ITimerPeer {
public:
    virtual ~ITimerPeer() = default;
    virtual void Start(int intervalMs) = 0;  // also restarts a running timer's period
    virtual void Stop() = 0;
};

enum class TrayIconKind { Application, Low, High };

class ITrayPeer {
public:
    virtual ~ITrayPeer() = default;
    virtual void SetHint(std::string_view hint) = 0;
    virtual void SetIcon(TrayIconKind icon) = 0;
};

class IMenuItemPeer {
public:
    virtual ~IMenuItemPeer() = default;
    virtual void SetChecked(bool checked) = 0;
};

}  // namespace kvl
