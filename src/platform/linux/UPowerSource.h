// The power source on Linux, as the UPower daemon reports it on the system
// bus (org.freedesktop.UPower at /org/freedesktop/UPower).
//
// A battery is present when UPower's display device (the one battery the
// desktop shows, made from all of the machine's batteries) is present and a
// battery; daemons without a display device are asked for their device list
// instead, where a present battery that powers the machine counts. The
// machine runs on battery when UPower says OnBattery. UPower says that only
// when a battery or an uninterruptible power supply carries the machine, and
// a UPS is no battery of the display device's kind: a desktop on a UPS's
// battery still runs on battery, so OnBattery alone also makes a battery
// present. A UPS on the mains counts as mains power without a battery.
//
// No daemon on the bus, an error or no answer in time is mains power
// without a battery, which changes nothing.
#pragma once

#include <QObject>
#include <QtDBus/QDBusServiceWatcher>

#include <functional>

#include "platform/SystemPorts.h"

namespace kvl::linux_port {

class UPowerSource final : public QObject, public IPowerSourcePort {
    Q_OBJECT

public:
    // Watches UPower from its making, so that a change after the first
    // reading is heard even before the owner of the window is named. The
    // window waits for a Read(): all of its calls together take at most
    // `timeoutMs`, after which it answers mains power without a battery.
    explicit UPowerSource(int timeoutMs = 1000);

    PowerSource Read() override;
    // What the last Read() answered: what the window's owner last took.
    PowerSource Last() const noexcept { return last_; }

    // `changed` runs from the event loop whenever UPower's answer may have
    // changed: when its daemon object's or its display device's properties
    // change (the charge alone, too), and when the daemon appears on the bus
    // or leaves it (started late, or restarted). The daemon's own signals,
    // nothing polled.
    void OnChange(std::function<void()> changed) { changed_ = std::move(changed); }
    // Whether the bus took the subscriptions.
    bool Watching() const noexcept { return watching_; }

private slots:
    void Changed();

private:
    int timeoutMs_;
    PowerSource last_;
    std::function<void()> changed_;
    bool watching_ = false;
    QDBusServiceWatcher owner_;
};

}  // namespace kvl::linux_port
