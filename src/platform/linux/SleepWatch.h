// The machine's wake from sleep or hibernation on Linux, as the login
// manager announces it on the system bus (PrepareForSleep(false)).
#pragma once

#include <QObject>

#include <functional>

namespace kvl::linux_port {

class SleepWatch final : public QObject {
    Q_OBJECT

public:
    // `resumed` runs once after each wake, from the event loop.
    explicit SleepWatch(std::function<void()> resumed);
    // Whether the bus took the subscription.
    bool Watching() const noexcept { return watching_; }

private slots:
    void PrepareForSleep(bool start);

private:
    std::function<void()> resumed_;
    bool watching_ = false;
};

}  // namespace kvl::linux_port
