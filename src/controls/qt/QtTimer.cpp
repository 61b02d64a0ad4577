#include "controls/qt/QtTimer.h"

namespace kvl::qt {

TimerPeer::TimerPeer(Timer& component, QObject* parent, IEventGuard& guard)
    : component_(component), timer_(parent) {
    QObject::connect(&timer_, &QTimer::timeout, parent,
                     [this, &guard] { guard.Call([&] { component_.Fire(); }); });
    component_.SetPeer(this);
}

}  // namespace kvl::qt
