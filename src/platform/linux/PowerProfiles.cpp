/*
 * Reads and switches the daemon's profiles through blocking calls on the D-Bus properties
 * interface, trying two service names. PowerProfiles fetches the profile list at index 0 of an
 * enumeration, serves later indexes from that copy, and maps plans to profile names for a switch.
 * ProfilesInForce subscribes to the bus when it is made; a signal only runs the owner's callback,
 * and current values come from asking again through Get. Each class remembers in its own
 * `service_` which name answered, so that the next call tries it first.
 */
#include "platform/linux/PowerProfiles.h"

#include <QDeadlineTimer>
#include <QVariantMap>
#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusVariant>

#include <cstring>

#include "platform/PowerModes.h"

namespace kvl::linux_port {
namespace {

constexpr Guid kHighPerformancePlan = ParseGuid("{8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c}");

// The name does double duty: it addresses the service and is also passed as the interface name in
// the Get and Set calls.
struct Service {
    const char* name;
    const char* path;
};
// The current name first; daemons before version 0.20 own only the older one.
constexpr Service kServices[] = {
    {"org.freedesktop.UPower.PowerProfiles", "/org/freedesktop/UPower/PowerProfiles"},
    {"net.hadess.PowerProfiles", "/net/hadess/PowerProfiles"},
};
// Must equal the number of entries in kServices, because the loops and the modulo below index the
// table by it.
constexpr int kServiceCount = 2;
constexpr char kProperties[] = "org.freedesktop.DBus.Properties";

// The system bus, connected anew when it was not there before.
QDBusConnection SystemBus() {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (bus.isConnected()) return bus;
    static const QString kName = QStringLiteral("kvl-system-bus");
    // connectToBus hands back an existing connection of the same name, even a dead one, so the old
    // one is dropped first.
    QDBusConnection::disconnectFromBus(kName);
    return QDBusConnection::connectToBus(QDBusConnection::SystemBus, kName);
}

QDBusMessage CallProperties(int service, const char* method, const QList<QVariant>& arguments,
                            int timeoutMs) {
    const Service& s = kServices[service];
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(s.name), QString::fromLatin1(s.path),
                                       QString::fromLatin1(kProperties), QString::fromLatin1(method));
    call.setArguments(arguments);
    // Blocks the calling thread without running the event loop, so the caller's timeout is also
    // the longest the window can stand still for this call.
    return SystemBus().call(call, QDBus::Block, timeoutMs);
}

bool NoSuchService(const QDBusMessage& reply) {
    const QString error = reply.errorName();
    // These errors send the caller on to the other name. Silence counts among them, as does a
    // reply without an error name; any other error means that a daemon answered and said no.
    return error == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
           error == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner") ||
           error == QLatin1String("org.freedesktop.DBus.Error.UnknownObject") ||
           error == QLatin1String("org.freedesktop.DBus.Error.UnknownInterface") ||
           error == QLatin1String("org.freedesktop.DBus.Error.Disconnected") ||
           error == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
           error == QLatin1String("org.freedesktop.DBus.Error.Timeout") || error.isEmpty();
}

// The pointer stays valid for the program's life, since the table is a static that is never
// changed.
const ProfileName* ByPlan(const Guid& plan) {
    for (const ProfileName& p : KnownProfiles())
        if (p.plan == plan) return &p;
    return nullptr;
}

// The three properties whose changes are told, as the daemon names them.
constexpr const char* kToldProperties[] = {"ActiveProfile", "ActiveProfileHolds", "PerformanceDegraded"};

// The "ActiveProfileHolds" property: an array of dictionaries with the
// entries "ApplicationId", "Profile" and "Reason".
std::vector<SchemeHold> HoldsOf(const QVariant& value) {
    std::vector<SchemeHold> holds;
    // Const matters: it selects the reading overload of endArray, whose non-const twin is for
    // writing. A value of another type gives an argument that is no array, and so an empty list.
    const QDBusArgument argument = value.value<QDBusArgument>();
    if (argument.currentType() != QDBusArgument::ArrayType) return holds;
    argument.beginArray();
    while (!argument.atEnd()) {
        QVariantMap entry;
        argument >> entry;
        // A missing entry becomes an empty string; the hold itself is still listed.
        holds.push_back({entry.value(QStringLiteral("ApplicationId")).toString().toStdString(),
                         entry.value(QStringLiteral("Profile")).toString().toStdString(),
                         entry.value(QStringLiteral("Reason")).toString().toStdString()});
    }
    argument.endArray();
    return holds;
}

// The "Profiles" property: an array of dictionaries with a "Profile" entry.
std::vector<std::string> ProfilesOf(const QVariant& value) {
    std::vector<std::string> names;
    const QDBusArgument argument = value.value<QDBusArgument>();
    if (argument.currentType() != QDBusArgument::ArrayType) return names;
    argument.beginArray();
    while (!argument.atEnd()) {
        QVariantMap entry;
        argument >> entry;
        // An entry without a name gives an empty string, which ReadProfiles drops because it
        // matches no known profile.
        names.push_back(entry.value(QStringLiteral("Profile")).toString().toStdString());
    }
    argument.endArray();
    return names;
}

}  // namespace

const std::vector<ProfileName>& KnownProfiles() {
    static const std::vector<ProfileName> known = {
        {"power-saver", kPowerSaverPlan, u"Power saver"},
        {"balanced", kBalancedPlan, u"Balanced"},
        {"performance", kHighPerformancePlan, u"Performance"},
    };
    return known;
}

std::uint32_t PowerProfiles::ReadProfiles() {
    // Emptied before asking, so that after a failure later indexes find no items instead of an
    // outdated list.
    profiles_.clear();
    for (int s = 0; s < kServiceCount; ++s) {
        QDBusMessage reply = CallProperties(
            s, "Get", {QString::fromLatin1(kServices[s].name), QStringLiteral("Profiles")}, timeoutMs_);
        if (reply.type() != QDBusMessage::ReplyMessage) {
            if (NoSuchService(reply)) continue;
            service_ = s;
            return kRefused;
        }
        service_ = s;
        // The Get reply wraps the property in a variant, which is unwrapped here. A reply without
        // arguments yields an invalid value and thus no profiles, yet still returns 0.
        const QVariant value = reply.arguments().value(0).value<QDBusVariant>().variant();
        for (const std::string& name : ProfilesOf(value))
            for (const ProfileName& known : KnownProfiles())
                if (name == known.profile) profiles_.push_back(name);
        return 0;
    }
    service_ = -1;
    return kNoDaemon;
}

std::uint32_t PowerProfiles::Enumerate(const Guid*, const Guid*, std::uint32_t, std::uint32_t index,
                                       std::uint8_t* buffer, std::uint32_t* bufferSize) {
    // An enumeration has to start at 0: any other index walks the last answer, or nothing if there
    // was none. With three profiles, indexes 0 to 2 succeed and 3 gives kNoMoreItems.
    if (index == 0) {
        if (const std::uint32_t error = ReadProfiles(); error != 0) return error;
    }
    if (index >= profiles_.size()) return kNoMoreItems;
    if (bufferSize == nullptr) return kUnknownPlan;
    // A null buffer is a question for the size and succeeds; one too small gets the size along
    // with kMoreData. At index 0 even the size question asks the daemon.
    if (buffer == nullptr || *bufferSize < sizeof(Guid)) {
        *bufferSize = sizeof(Guid);
        return buffer == nullptr ? 0 : kMoreData;
    }
    for (const ProfileName& known : KnownProfiles()) {
        if (profiles_[index] != known.profile) continue;
        std::memcpy(buffer, &known.plan, sizeof(Guid));
        *bufferSize = sizeof(Guid);
        return 0;
    }
    return kNoMoreItems;  // not reached: only known names are kept
}

std::uint32_t PowerProfiles::ReadFriendlyName(const Guid* scheme, const Guid*, const Guid*,
                                              std::uint8_t* buffer, std::uint32_t* bufferSize) {
    const ProfileName* known = scheme != nullptr ? ByPlan(*scheme) : nullptr;
    if (known == nullptr || bufferSize == nullptr) return kUnknownPlan;
    // The terminating NUL is counted and copied too: "Balanced" takes 9 units, 18 bytes.
    const std::size_t units = std::char_traits<char16_t>::length(known->name) + 1;
    const auto bytes = static_cast<std::uint32_t>(units * sizeof(char16_t));
    if (buffer == nullptr || *bufferSize < bytes) {
        *bufferSize = bytes;
        return buffer == nullptr ? 0 : kMoreData;
    }
    std::memcpy(buffer, known->name, bytes);
    *bufferSize = bytes;
    return 0;
}

std::uint32_t PowerProfiles::SetActiveScheme(const Guid* scheme) {
    const ProfileName* known = scheme != nullptr ? ByPlan(*scheme) : nullptr;
    // Decided from the table alone, before any call goes out on the bus.
    if (known == nullptr) return kUnknownPlan;
    // The name that answered last first, then the other.
    const int first = service_ >= 0 ? service_ : 0;
    for (int n = 0; n < kServiceCount; ++n) {
        // If name 1 answered last, the order is 1, then (1 + 1) % 2 = 0. When both stay silent,
        // the wait adds up to twice the timeout.
        const int s = (first + n) % kServiceCount;
        const QDBusMessage reply =
            CallProperties(s, "Set",
                           {QString::fromLatin1(kServices[s].name), QStringLiteral("ActiveProfile"),
                            QVariant::fromValue(QDBusVariant(QString::fromLatin1(known->profile)))},
                           timeoutMs_);
        if (reply.type() == QDBusMessage::ReplyMessage) {
            service_ = s;
            return 0;
        }
        // A refusal ends the attempt: the other name is not tried, and this one is asked first
        // next time.
        if (!NoSuchService(reply)) {
            service_ = s;
            return kRefused;
        }
    }
    service_ = -1;
    return kNoDaemon;
}

ProfilesInForce::ProfilesInForce(int timeoutMs)
    : timeoutMs_(timeoutMs),
      owners_(QString::fromLatin1(kServices[0].name), QDBusConnection::systemBus(),
              QDBusServiceWatcher::WatchForOwnerChange) {
    QDBusConnection bus = QDBusConnection::systemBus();
    for (const Service& s : kServices) {
        // The connect call has to stand left of the ||; the other way round, success with the
        // first name would skip the subscription to the second. The slot is looked up by its text
        // signature at run time, so a change to its parameters must be made here as well.
        watching_ = bus.connect(QString::fromLatin1(s.name), QString::fromLatin1(s.path),
                                QString::fromLatin1(kProperties), QStringLiteral("PropertiesChanged"), this,
                                SLOT(PropertiesChanged(QString, QVariantMap, QStringList))) ||
                    watching_;
    }
    owners_.addWatchedService(QString::fromLatin1(kServices[1].name));
    connect(&owners_, &QDBusServiceWatcher::serviceOwnerChanged, this, &ProfilesInForce::OwnerChanged);
}

bool ProfilesInForce::Get(const char* property, QVariant& value) {
    const QDeadlineTimer deadline(timeoutMs_);
    for (int n = 0; n < kServiceCount; ++n) {
        // Both names share one deadline: of 1000 ms, a first name that takes 400 to answer leaves
        // 600 for the second, and one that uses up everything leaves no second try.
        const qint64 left = deadline.remainingTime();
        if (left <= 0) return false;
        const int s = (service_ + n) % kServiceCount;
        const QDBusMessage reply =
            CallProperties(s, "Get", {QString::fromLatin1(kServices[s].name), QString::fromLatin1(property)},
                           static_cast<int>(left));
        if (reply.type() == QDBusMessage::ReplyMessage) {
            service_ = s;
            value = reply.arguments().value(0).value<QDBusVariant>().variant();
            return true;
        }
        if (!NoSuchService(reply)) return false;  // the daemon has no such property, or refuses
    }
    return false;
}

ActiveScheme ProfilesInForce::Read() {
    QVariant value;
    if (!Get("ActiveProfile", value)) return {};
    const std::string name = value.toString().toStdString();
    for (const ProfileName& known : KnownProfiles())
        if (name == known.profile) return {.known = true, .plan = known.plan};
    // Known, but with no plan set: the daemon answered with a profile outside the table.
    return {.known = true};
}

std::vector<SchemeHold> ProfilesInForce::Holds() {
    QVariant value;
    if (!Get("ActiveProfileHolds", value)) return {};
    return HoldsOf(value);
}

std::string ProfilesInForce::Degraded() {
    QVariant value;
    if (!Get("PerformanceDegraded", value)) return {};
    return value.toString().toStdString();
}

void ProfilesInForce::PropertiesChanged(const QString&, const QVariantMap& changed,
                                        const QStringList& invalidated) {
    // A changed property may come with its value or merely be listed as invalidated, and both
    // count. The first match ends the loop, so one signal naming several of them runs the callback
    // once.
    for (const char* property : kToldProperties) {
        const QString name = QString::fromLatin1(property);
        if (changed.contains(name) || invalidated.contains(name)) {
            Tell();
            return;
        }
    }
}

void ProfilesInForce::OwnerChanged() {
    // `service_` needs no reset here, because Get moves on to the other name by itself.
    Tell();
}

void ProfilesInForce::Tell() {
    // Signals can arrive before OnChange has set a function, and calling an empty one would throw.
    if (changed_) changed_();
}

}  // namespace kvl::linux_port
