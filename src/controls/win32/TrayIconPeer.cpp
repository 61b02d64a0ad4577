#include "controls/win32/TrayIconPeer.h"

#include <algorithm>
#include <cstring>

namespace kvl::win32 {

bool ShellNotificationArea::Notify(DWORD message, NOTIFYICONDATAA& data) noexcept {
    return ::Shell_NotifyIconA(message, &data) != FALSE;
}

void ShellNotificationArea::SetTimer(UINT_PTR id, UINT delayMs) noexcept {
    ::SetTimer(window_, id, delayMs, nullptr);
}

void ShellNotificationArea::KillTimer(UINT_PTR id) noexcept {
    ::KillTimer(window_, id);
}

TrayIconPeer::TrayIconPeer(TrayIcon& component, HWND window, const UniqueIcon (&pictures)[3],
                           INotificationArea& area, IEventGuard& guard, std::function<void()> openMenu)
    : component_(component), pictures_(pictures), area_(area), guard_(guard), openMenu_(std::move(openMenu)) {
    data_.cbSize = sizeof data_;
    data_.hWnd = window;
    data_.uID = kTrayIconId;
    data_.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data_.uCallbackMessage = kTrayCallbackMessage;
    data_.hIcon = pictures_[static_cast<int>(TrayIconKind::Application)].get();
    // Many programs drop this number and lose their icon when the shell restarts.
    taskbarCreated_ = ::RegisterWindowMessageA("TaskbarCreated");
    component_.SetPeer(this);
}

TrayIconPeer::~TrayIconPeer() {
    component_.SetPeer(nullptr);
    StopRetry();
    Remove();
}

// Also serves "TaskbarCreated", which a new shell sends, but so does one that
// still shows the icon: a refused add means the icon may be there to be
// updated. A shell that is not ready yet refuses both (at logon, often after
// a timeout) and announces nothing when it is, so the add is tried again. A
// shell that announces itself has just started: its retries begin anew.
void TrayIconPeer::Add() noexcept {
    StopRetry();
    if (TryAdd()) return;
    retryDelayMs_ = kTrayRetryFirstMs;
    area_.SetTimer(kTrayRetryTimerId, retryDelayMs_);
}

// Everything at once, so that the icon shows the latest hint and picture,
// which SetHint and SetIcon kept while there was no icon to change.
bool TrayIconPeer::TryAdd() noexcept {
    data_.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    added_ = area_.Notify(NIM_ADD, data_) || area_.Notify(NIM_MODIFY, data_);
    return added_;
}

void TrayIconPeer::Retry() noexcept {
    const UINT delay = retryDelayMs_;
    StopRetry();
    if (TryAdd()) return;
    retryDelayMs_ = delay >= kTrayRetryMaxMs / 2 ? kTrayRetryMaxMs : delay * 2;
    area_.SetTimer(kTrayRetryTimerId, retryDelayMs_);
}

void TrayIconPeer::StopRetry() noexcept {
    if (retryDelayMs_ == 0) return;
    area_.KillTimer(kTrayRetryTimerId);
    retryDelayMs_ = 0;
}

void TrayIconPeer::Remove() noexcept {
    if (!added_) return;
    area_.Notify(NIM_DELETE, data_);
    added_ = false;
}

void TrayIconPeer::Modify(UINT flags) noexcept {
    if (!added_) return;
    data_.uFlags = flags;
    area_.Notify(NIM_MODIFY, data_);
}

void TrayIconPeer::SetHint(std::string_view hint) {
    static_assert(sizeof data_.szTip == 128, "the notification area holds 127 characters and the terminator");
    const std::size_t length = std::min(hint.size(), sizeof data_.szTip - 1);
    if (length == std::strlen(data_.szTip) && std::memcmp(data_.szTip, hint.data(), length) == 0) return;
    std::memcpy(data_.szTip, hint.data(), length);
    data_.szTip[length] = '\0';
    Modify(NIF_TIP);
}

void TrayIconPeer::SetIcon(TrayIconKind icon) {
    const HICON picture = pictures_[static_cast<int>(icon)].get();
    if (picture == nullptr || picture == data_.hIcon) return;
    data_.hIcon = picture;
    Modify(NIF_ICON);
}

bool TrayIconPeer::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) noexcept {
    if (msg == kTrayCallbackMessage) {
        if (wParam == kTrayIconId) OnMouse(static_cast<UINT>(lParam));
        return true;
    }
    if (msg == taskbarCreated_ && taskbarCreated_ != 0) {
        Add();
        return true;
    }
    if (msg == WM_TIMER && wParam == kTrayRetryTimerId) {
        // A tick already queued when the retry was stopped is no retry.
        if (retryDelayMs_ != 0) Retry();
        return true;
    }
    return false;
}

// A press arms a click and its release raises it; a double click raises its
// own event instead, so that the release ending it is no second click.
void TrayIconPeer::OnMouse(UINT mouseMsg) noexcept {
    switch (mouseMsg) {
        case WM_LBUTTONDOWN:
            clickArmed_ = true;
            break;
        case WM_LBUTTONUP:
            if (!clickArmed_) break;
            clickArmed_ = false;
            guard_.Call([this] { component_.Click(); });
            break;
        case WM_LBUTTONDBLCLK:
            clickArmed_ = false;
            guard_.Call([this] { component_.DblClick(); });
            break;
        case WM_RBUTTONUP:
            if (openMenu_) openMenu_();
            break;
        default:
            break;
    }
}

}  // namespace kvl::win32
