// The tray icon in the notification area: the native half of a TrayIcon,
// added again when a new shell announces itself, and the recogniser of its
// mouse gestures.
#pragma once

#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>

#include <functional>
#include <string_view>

#include "controls/Components.h"
#include "controls/win32/EventGuard.h"
#include "platform/win32/Handles.h"

namespace kvl::win32 {

// The icon's callback message and identifier. Clear of the private messages
// an application may keep at the start of the WM_APP range.
inline constexpr UINT kTrayCallbackMessage = WM_APP + 16;  // 0x8010
inline constexpr UINT kTrayIconId = 1;

class TrayIconPeer final : public ITrayPeer {
public:
    // The pictures are indexed by TrayIconKind and outlive the peer.
    // `openMenu` runs on a right click.
    TrayIconPeer(TrayIcon& component, HWND window, const UniqueIcon (&pictures)[3], IEventGuard& guard,
                 std::function<void()> openMenu);
    // Removes the icon and detaches from the component.
    ~TrayIconPeer() override;
    TrayIconPeer(const TrayIconPeer&) = delete;
    TrayIconPeer& operator=(const TrayIconPeer&) = delete;

    void Add() noexcept;  // NIM_ADD, or NIM_MODIFY when the icon is still there
    // The icon's callback and the shell's "TaskbarCreated"; true when the
    // message was one of them.
    bool HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) noexcept;

    void SetHint(std::string_view hint) override;
    void SetIcon(TrayIconKind icon) override;

private:
    void Remove() noexcept;
    void Modify(UINT flags) noexcept;
    void OnMouse(UINT mouseMsg) noexcept;

    TrayIcon& component_;
    const UniqueIcon (&pictures_)[3];
    IEventGuard& guard_;
    std::function<void()> openMenu_;
    NOTIFYICONDATAA data_{};
    UINT taskbarCreated_ = 0;
    bool added_ = false;
    bool clickArmed_ = false;
};

}  // namespace kvl::win32
