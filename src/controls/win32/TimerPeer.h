// A window timer: the native half of a Timer, ticking as WM_TIMER messages
// of its window.
#pragma once

#include <windows.h>

#include "controls/Components.h"
#include "controls/win32/EventGuard.h"

namespace kvl::win32 {

class TimerPeer final : public ITimerPeer {
public:
    // Starts at once when the component is enabled.
    TimerPeer(Timer& component, HWND window, UINT_PTR id, IEventGuard& guard);
    // Stops the timer and detaches from the component.
    ~TimerPeer() override;
    TimerPeer(const TimerPeer&) = delete;
    TimerPeer& operator=(const TimerPeer&) = delete;

    // True when the message was this timer's tick.
    bool HandleMessage(UINT msg, WPARAM wParam) noexcept;

    void Start(int intervalMs) override;
    void Stop() override;

private:
    Timer& component_;
    HWND window_;
    UINT_PTR id_;
    IEventGuard& guard_;
};

}  // namespace kvl::win32
