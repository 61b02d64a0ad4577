#include "platform/linux/UPowerSource.h"

#include <QDeadlineTimer>
#include <QVariantMap>
#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusObjectPath>

#include <optional>

namespace kvl::linux_port {
namespace {

constexpr char kService[] = "org.freedesktop.UPower";
constexpr char kDaemonPath[] = "/org/freedesktop/UPower";
constexpr char kDisplayDevice[] = "/org/freedesktop/UPower/devices/DisplayDevice";
constexpr char kDeviceInterface[] = "org.freedesktop.UPower.Device";
constexpr char kProperties[] = "org.freedesktop.DBus.Properties";
constexpr uint kBatteryType = 2;  // a device's Type: 2 is a battery (3 a UPS, 1 a mains supply)

enum class Answer {
    Given,
    Refused,  // the daemon answered with an error: no such object or method
    None,     // no daemon, or no answer in time
};

bool NoDaemon(const QDBusMessage& reply) {
    const QString error = reply.errorName();
    return reply.type() != QDBusMessage::ErrorMessage ||
           error == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
           error == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner") ||
           error == QLatin1String("org.freedesktop.DBus.Error.Disconnected") ||
           error == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
           error == QLatin1String("org.freedesktop.DBus.Error.Timeout");
}

// The first value of the reply, in what is left of `deadline`.
Answer Call(const char* path, const char* interface, const char* method, const QList<QVariant>& arguments,
            const QDeadlineTimer& deadline, QVariant& value) {
    const qint64 left = deadline.remainingTime();
    if (left <= 0) return Answer::None;
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(path),
                                       QString::fromLatin1(interface), QString::fromLatin1(method));
    call.setArguments(arguments);
    const QDBusMessage reply = QDBusConnection::systemBus().call(call, QDBus::Block, static_cast<int>(left));
    if (reply.type() == QDBusMessage::ReplyMessage) {
        value = reply.arguments().value(0);
        return Answer::Given;
    }
    return NoDaemon(reply) ? Answer::None : Answer::Refused;
}

Answer Properties(const char* path, const char* interface, const QDeadlineTimer& deadline,
                  QVariantMap& values) {
    QVariant value;
    const Answer answer =
        Call(path, kProperties, "GetAll", {QString::fromLatin1(interface)}, deadline, value);
    if (answer == Answer::Given) values = qdbus_cast<QVariantMap>(value);
    return answer;
}

// A battery in its bay (a laptop's removable one may be out).
bool IsBattery(const QVariantMap& device) {
    return device.value(QStringLiteral("Type")).toUInt() == kBatteryType &&
           device.value(QStringLiteral("IsPresent")).toBool();
}

// Daemons without a display device: whether one of their devices is a
// present battery that powers the machine (not a mouse's or a phone's);
// nothing when the daemon did not answer in time.
std::optional<bool> ListedBattery(const QDeadlineTimer& deadline) {
    QVariant value;
    if (Call(kDaemonPath, kService, "EnumerateDevices", {}, deadline, value) != Answer::Given)
        return std::nullopt;
    for (const QDBusObjectPath& path : qdbus_cast<QList<QDBusObjectPath>>(value)) {
        QVariantMap device;
        const QByteArray name = path.path().toLatin1();
        switch (Properties(name.constData(), kDeviceInterface, deadline, device)) {
            case Answer::Given:
                if (IsBattery(device) && device.value(QStringLiteral("PowerSupply")).toBool()) return true;
                break;
            case Answer::Refused:  // gone since the list was made
                break;
            case Answer::None:
                return std::nullopt;
        }
    }
    return false;
}

// What UPower says, within `timeoutMs` in all.
PowerSource Ask(int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    QVariantMap daemon;
    if (Properties(kDaemonPath, kService, deadline, daemon) != Answer::Given) return {};
    const bool onBattery = daemon.value(QStringLiteral("OnBattery")).toBool();
    bool battery = false;
    QVariantMap display;
    switch (Properties(kDisplayDevice, kDeviceInterface, deadline, display)) {
        case Answer::Given:
            battery = IsBattery(display);
            break;
        case Answer::Refused: {
            const std::optional<bool> listed = ListedBattery(deadline);
            if (!listed) return {};
            battery = *listed;
            break;
        }
        case Answer::None:
            return {};
    }
    // UPower says OnBattery also while a UPS carries a desktop: a UPS only
    // bridges an outage, and is no battery to keep settings for.
    return {.batteryPresent = battery, .onBattery = battery && onBattery};
}

}  // namespace

UPowerSource::UPowerSource(int timeoutMs)
    : timeoutMs_(timeoutMs),
      owner_(QString::fromLatin1(kService), QDBusConnection::systemBus(),
             QDBusServiceWatcher::WatchForOwnerChange) {
    QDBusConnection bus = QDBusConnection::systemBus();
    for (const char* path : {kDaemonPath, kDisplayDevice})
        watching_ = bus.connect(QString::fromLatin1(kService), QString::fromLatin1(path),
                                QString::fromLatin1(kProperties), QStringLiteral("PropertiesChanged"), this,
                                SLOT(Changed())) ||
                    watching_;
    connect(&owner_, &QDBusServiceWatcher::serviceOwnerChanged, this, &UPowerSource::Changed);
}

PowerSource UPowerSource::Read() {
    last_ = Ask(timeoutMs_);
    return last_;
}

void UPowerSource::Changed() {
    if (changed_) changed_();
}

}  // namespace kvl::linux_port
