// A Qt timer: the native half of a Timer, ticking in the event loop.
#pragma once

#include <QTimer>

#include "controls/Components.h"
#include "controls/ShellClient.h"

namespace kvl::qt {

class TimerPeer final : public ITimerPeer {
public:
    // Starts at once when the component is enabled; its ticks arrive as
    // events of `parent`.
    TimerPeer(Timer& component, QObject* parent, IEventGuard& guard);
    // Stops the timer and detaches from the component.
    ~TimerPeer() override { component_.SetPeer(nullptr); }
    TimerPeer(const TimerPeer&) = delete;
    TimerPeer& operator=(const TimerPeer&) = delete;

    void Start(int intervalMs) override { timer_.start(intervalMs); }
    void Stop() override { timer_.stop(); }

private:
    Timer& component_;
    QTimer timer_;
};

}  // namespace kvl::qt
