#include "platform/linux/SleepWatch.h"

#include <QtDBus/QDBusConnection>

namespace kvl::linux_port {

SleepWatch::SleepWatch(std::function<void()> resumed) : resumed_(std::move(resumed)) {
    watching_ = QDBusConnection::systemBus().connect(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
        SLOT(PrepareForSleep(bool)));
}

// True before the machine sleeps, false once it is awake again.
void SleepWatch::PrepareForSleep(bool start) {
    if (!start && resumed_) resumed_();
}

}  // namespace kvl::linux_port
