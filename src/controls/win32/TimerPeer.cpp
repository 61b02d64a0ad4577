/*
 * Drives a Timer component from a window timer: the component starts and stops it through the
 * peer, and its WM_TIMER ticks come back as Fire.
 */
#include "controls/win32/TimerPeer.h"

namespace kvl::win32 {

TimerPeer::TimerPeer(Timer& component, HWND window, UINT_PTR id, IEventGuard& guard)
    : component_(component), window_(window), id_(id), guard_(guard) {
    component_.SetPeer(this);
}

TimerPeer::~TimerPeer() {
    component_.SetPeer(nullptr);
    Stop();
}

// Setting the same timer again restarts its period.
void TimerPeer::Start(int intervalMs) {
    ::SetTimer(window_, id_, static_cast<UINT>(intervalMs), nullptr);
}

void TimerPeer::Stop() {
    ::KillTimer(window_, id_);
}

bool TimerPeer::HandleMessage(UINT msg, WPARAM wParam) noexcept {
    // The window's other timers, such as the tray icon's retry, also tick as WM_TIMER.
    if (msg != WM_TIMER || wParam != id_) return false;
    guard_.Call([this] { component_.Fire(); });
    // Taken even when the handler raised an error.
    return true;
}

}  // namespace kvl::win32
