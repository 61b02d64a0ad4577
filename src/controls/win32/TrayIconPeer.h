// The tray icon in the notification area: the native half of a TrayIcon,
// added again when a new shell announces itself or, when the shell was not
// ready for it, on a timer until it takes it; and the recogniser of its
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
// The window timer of the retries; the window's other timers keep clear of it.
inline constexpr UINT_PTR kTrayRetryTimerId = 2;

// A refused add is tried again after 1 s, then after twice the delay before,
// up to this and then at this for as long as it is refused: a shell that was
// merely busy says nothing when it is ready, so giving up would leave the
// session without an icon, and one call every half minute costs nothing.
inline constexpr UINT kTrayRetryFirstMs = 1000;
inline constexpr UINT kTrayRetryMaxMs = 30000;

// What the peer asks of the shell and of its window: Shell_NotifyIconA, and
// the window timer its retries wait on, whose ticks arrive as WM_TIMER
// messages with the timer's identifier.
class INotificationArea {
public:
    virtual ~INotificationArea() = default;
    virtual bool Notify(DWORD message, NOTIFYICONDATAA& data) noexcept = 0;
    // Setting the timer again replaces its delay.
    virtual void SetTimer(UINT_PTR id, UINT delayMs) noexcept = 0;
    virtual void KillTimer(UINT_PTR id) noexcept = 0;
};

// The shell's own notification area and the timers of `window`.
class ShellNotificationArea final : public INotificationArea {
public:
    explicit ShellNotificationArea(HWND window) noexcept : window_(window) {}
    ShellNotificationArea(const ShellNotificationArea&) = delete;
    ShellNotificationArea& operator=(const ShellNotificationArea&) = delete;

    bool Notify(DWORD message, NOTIFYICONDATAA& data) noexcept override;
    void SetTimer(UINT_PTR id, UINT delayMs) noexcept override;
    void KillTimer(UINT_PTR id) noexcept override;

private:
    HWND window_;
};

class TrayIconPeer final : public ITrayPeer {
public:
    // The pictures are indexed by TrayIconKind; they and `area` outlive the
    // peer. `openMenu` runs on a right click.
    TrayIconPeer(TrayIcon& component, HWND window, const UniqueIcon (&pictures)[3], INotificationArea& area,
                 IEventGuard& guard, std::function<void()> openMenu);
    // Removes the icon when it was added, stops a pending retry and detaches
    // from the component.
    ~TrayIconPeer() override;
    TrayIconPeer(const TrayIconPeer&) = delete;
    TrayIconPeer& operator=(const TrayIconPeer&) = delete;

    // NIM_ADD, or NIM_MODIFY when the icon is still there; when both are
    // refused, a retry is set.
    void Add() noexcept;
    bool Added() const noexcept { return added_; }
    UINT TaskbarCreatedMessage() const noexcept { return taskbarCreated_; }
    // The icon's callback, the shell's "TaskbarCreated" and the retry timer's
    // tick; true when the message was one of them.
    bool HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) noexcept;

    void SetHint(std::string_view hint) override;
    void SetIcon(TrayIconKind icon) override;

private:
    bool TryAdd() noexcept;
    void Retry() noexcept;
    void StopRetry() noexcept;
    void Remove() noexcept;
    void Modify(UINT flags) noexcept;
    void OnMouse(UINT mouseMsg) noexcept;

    TrayIcon& component_;
    const UniqueIcon (&pictures_)[3];
    INotificationArea& area_;
    IEventGuard& guard_;
    std::function<void()> openMenu_;
    NOTIFYICONDATAA data_{};
    UINT taskbarCreated_ = 0;
    bool added_ = false;
    UINT retryDelayMs_ = 0;  // of the retry the timer waits for; 0: none is pending
    bool clickArmed_ = false;
};

}  // namespace kvl::win32
