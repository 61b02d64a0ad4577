#include "controls/win32/TrayIconPeer.h"

#include <algorithm>
#include <cstring>

namespace kvl::win32 {

TrayIconPeer::TrayIconPeer(TrayIcon& component, HWND window, const UniqueIcon (&pictures)[3], IEventGuard& guard,
                           std::function<void()> openMenu)
    : component_(component), pictures_(pictures), guard_(guard), openMenu_(std::move(openMenu)) {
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
    Remove();
}

// Also serves "TaskbarCreated", which a new shell sends, but so does one that
// still shows the icon: a refused add means the icon is there to be updated.
void TrayIconPeer::Add() noexcept {
    data_.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    added_ =
        ::Shell_NotifyIconA(NIM_ADD, &data_) != FALSE || ::Shell_NotifyIconA(NIM_MODIFY, &data_) != FALSE;
}

void TrayIconPeer::Remove() noexcept {
    if (!added_) return;
    ::Shell_NotifyIconA(NIM_DELETE, &data_);
    added_ = false;
}

void TrayIconPeer::Modify(UINT flags) noexcept {
    if (!added_) return;
    data_.uFlags = flags;
    ::Shell_NotifyIconA(NIM_MODIFY, &data_);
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
