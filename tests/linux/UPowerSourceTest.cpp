// The power source port on a private system bus (tests/linux/with-system-bus.sh),
// against python-dbusmock's UPower template and against UPower's own daemon
// on a machine umockdev makes up: what it reads in each state of a machine,
// and what it is told when the state or the daemon changes.
#include <QVariantMap>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusObjectPath>
#include <QtDBus/QDBusVariant>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "BusProcesses.h"
#include "platform/linux/UPowerSource.h"

namespace kvl {
// For the failure messages.
void PrintTo(const PowerSource& source, std::ostream* out) {
    *out << "{batteryPresent=" << source.batteryPresent << " onBattery=" << source.onBattery << "}";
}
}  // namespace kvl

namespace kvl::test {
namespace {

using linux_port::UPowerSource;

constexpr char kUPower[] = "org.freedesktop.UPower";
constexpr char kDaemonPath[] = "/org/freedesktop/UPower";
constexpr char kDisplay[] = "/org/freedesktop/UPower/devices/DisplayDevice";
constexpr char kDevice[] = "org.freedesktop.UPower.Device";
constexpr char kMock[] = "org.freedesktop.DBus.Mock";
constexpr char kProperties[] = "org.freedesktop.DBus.Properties";

// A device's Type and State, as UPower numbers them.
constexpr uint kNoType = 0, kBattery = 2, kUps = 3;
constexpr uint kCharging = 1, kDischarging = 2;

constexpr PowerSource kNoBattery{}, kOnMains{.batteryPresent = true},
    kOnBattery{.batteryPresent = true, .onBattery = true};

QDBusMessage Ask(const char* path, const char* interface, const char* method,
                 const QList<QVariant>& arguments) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(kUPower), QString::fromLatin1(path),
                                       QString::fromLatin1(interface), QString::fromLatin1(method));
    call.setArguments(arguments);
    return QDBusConnection::systemBus().call(call, QDBus::Block, 5000);
}

class UPower : public BusProcesses {
protected:
    void TearDown() override {
        BusProcesses::TearDown();
        ASSERT_TRUE(WaitFor(kUPower, false));
    }

    // The mock takes its name before its template has made the daemon's
    // objects: ready once they answer. `parameters` as the template reads them (JSON).
    pid_t StartMock(const std::string& parameters = "{}") {
        const pid_t pid = Start(
            {"/usr/bin/python3", "-m", "dbusmock", "--system", "--template", "upower", "-p", parameters});
        EXPECT_TRUE(WaitFor(kUPower, true)) << "the mock took its name";
        EXPECT_TRUE(SpinUntil(
            [] {
                return Ask(kDisplay, kProperties, "GetAll", {QString::fromLatin1(kDevice)}).type() ==
                       QDBusMessage::ReplyMessage;
            },
            5000))
            << "the mock made its display device";
        return pid;
    }
    static void Mock(const char* path, const char* method, const QList<QVariant>& arguments) {
        const QDBusMessage reply = Ask(path, kMock, method, arguments);
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage)
            << method << ": " << reply.errorMessage().toStdString();
    }
    // As UPower itself says it: one PropertiesChanged.
    static void SetOnBattery(bool on) {
        Mock(kDaemonPath, "UpdateProperties", {QString::fromLatin1(kUPower), QVariantMap{{"OnBattery", on}}});
    }
    static void Display(uint type, uint state, bool present) {
        Mock(kDaemonPath, "SetupDisplayDevice",
             {type, state, 50.0, 50.0, 100.0, 10.0, qint64(3600), qint64(0), present, QString(), uint(1)});
    }
    static void RemoveDisplay() {
        Mock(kDaemonPath, "RemoveObject", {QVariant::fromValue(QDBusObjectPath(kDisplay))});
    }
};

// A device of the daemon's list, as the template adds it, with some
// properties changed after.
struct Device {
    enum Kind { Mains, ChargingBattery, DischargingBattery } kind;
    QVariantMap changed = {};
};

struct State {
    const char* name;
    bool daemon;
    bool display;  // the daemon has a display device
    uint displayType;
    uint displayState;
    bool displayPresent;
    std::vector<Device> devices;
    bool onBattery;
    PowerSource want;
};

TEST_F(UPower, ReadTellsWhatEachStateOfTheMachineIs) {
    const PowerSource none{}, mains{.batteryPresent = true},
        battery{.batteryPresent = true, .onBattery = true};
    const Device ac{Device::Mains}, charging{Device::ChargingBattery},
        discharging{Device::DischargingBattery};
    const std::vector<State> states = {
        {"no UPower on the bus", false, true, 0, 0, false, {}, false, none},
        {"a desktop with mains only", true, true, kNoType, 0, false, {ac}, false, none},
        {"a laptop on mains", true, true, kBattery, kCharging, true, {ac, charging}, false, mains},
        {"a laptop on battery", true, true, kBattery, kDischarging, true, {ac, discharging}, true, battery},
        {"a laptop with its battery out of the bay", true, true, kBattery, 0, false, {ac}, false, none},
        {"a desktop on its UPS's battery", true, true, kUps, kDischarging, true, {ac}, true, none},
        {"a desktop with a UPS on mains", true, true, kUps, kCharging, true, {ac}, false, none},
        {"no display device: a laptop on mains", true, false, 0, 0, false, {ac, charging}, false, mains},
        {"no display device: a laptop on battery",
         true,
         false,
         0,
         0,
         false,
         {ac, discharging},
         true,
         battery},
        {"no display device: a desktop with mains only", true, false, 0, 0, false, {ac}, false, none},
        {"no display device: only a mouse's battery",
         true,
         false,
         0,
         0,
         false,
         {ac, {Device::DischargingBattery, {{"PowerSupply", false}}}},
         false,
         none},
        {"no display device: a laptop with its battery out of the bay",
         true,
         false,
         0,
         0,
         false,
         {ac, {Device::ChargingBattery, {{"IsPresent", false}}}},
         false,
         none},
    };
    for (const State& s : states) {
        SCOPED_TRACE(s.name);
        pid_t daemon = 0;
        if (s.daemon) {
            daemon = StartMock();
            int n = 0;
            for (const Device& d : s.devices) {
                const QString name = QStringLiteral("device%1").arg(n++);
                const char* add = d.kind == Device::Mains             ? "AddAC"
                                  : d.kind == Device::ChargingBattery ? "AddChargingBattery"
                                                                      : "AddDischargingBattery";
                if (d.kind == Device::Mains)
                    Mock(kDaemonPath, add, {name, QStringLiteral("mains")});
                else
                    Mock(kDaemonPath, add, {name, QStringLiteral("battery"), 50.0, qint64(3600)});
                if (!d.changed.isEmpty())
                    Mock(kDaemonPath, "SetDeviceProperties",
                         {QVariant::fromValue(
                              QDBusObjectPath(QStringLiteral("/org/freedesktop/UPower/devices/") + name)),
                          d.changed});
            }
            if (s.display)
                Display(s.displayType, s.displayState, s.displayPresent);
            else
                RemoveDisplay();
            SetOnBattery(s.onBattery);
        }
        UPowerSource source;
        EXPECT_EQ(source.Read(), s.want);
        if (daemon != 0) {
            Stop(daemon);
            ASSERT_TRUE(WaitFor(kUPower, false));
        }
    }
}

// A signal of the mock's own that the port does not watch. The bus hands
// one sender's signals on in the order it sent them, and this process
// dispatches them in the order they came: once this one is here, each that
// the mock sent before it has reached the port.
class Barrier : public QObject {
    Q_OBJECT

public:
    Barrier() {
        QDBusConnection::systemBus().connect(QString::fromLatin1(kUPower), QString::fromLatin1(kDaemonPath),
                                             QStringLiteral("kvl.test.Barrier"), QStringLiteral("Reached"),
                                             this, SLOT(Reached()));
    }
    // True once the mock's signals so far have all arrived.
    bool Pass() {
        const int mark = reached_;
        const QDBusMessage reply =
            Ask(kDaemonPath, kMock, "EmitSignal",
                {QStringLiteral("kvl.test.Barrier"), QStringLiteral("Reached"), QString(), QVariantList()});
        return reply.type() == QDBusMessage::ReplyMessage && SpinUntil([&] { return reached_ > mark; }, 5000);
    }

public slots:
    void Reached() { ++reached_; }

private:
    int reached_ = 0;
};

// What the owner of the window is told, counted, and what it reads anew
// each time. The port watches from its making, before the case starts a
// daemon; the owner is named later, as the program's entry does.
class Watched : public UPower {
protected:
    void Watch() {
        ASSERT_TRUE(source.Watching());
        source.OnChange([this] {
            ++told;
            seen = source.Read();
        });
    }
    // Each signal the mock has sent by now has been handed on, and what it
    // told is counted as before.
    void Settle() {
        if (NameOnBus(kUPower)) {
            ASSERT_TRUE(barrier.Pass());
        }
        before = told;
    }
    bool ToldAgain() {
        return SpinUntil([this] { return told > before; }, 5000);
    }

    UPowerSource source;
    Barrier barrier;
    int told = 0;
    int before = 0;
    std::optional<PowerSource> seen;
};

TEST_F(Watched, UnpluggingAndPluggingInAreTold) {
    StartMock();
    Mock(kDaemonPath, "AddAC", {QStringLiteral("ac"), QStringLiteral("mains")});
    Mock(kDaemonPath, "AddChargingBattery",
         {QStringLiteral("bat"), QStringLiteral("battery"), 50.0, qint64(600)});
    Display(kBattery, kCharging, true);
    Watch();
    ASSERT_EQ(source.Read(), kOnMains);
    Settle();
    SetOnBattery(true);
    EXPECT_TRUE(ToldAgain()) << "unplugged";
    EXPECT_EQ(seen, kOnBattery);
    Settle();
    SetOnBattery(false);
    EXPECT_TRUE(ToldAgain()) << "plugged in";
    EXPECT_EQ(seen, kOnMains);
}

// The battery as UPower's display device shows it, with no word of the
// daemon's own object.
TEST_F(Watched, ABatteryTheDisplayDeviceGainsIsTold) {
    StartMock();
    Watch();
    ASSERT_EQ(source.Read(), kNoBattery);
    Settle();
    Mock(kDisplay, "UpdateProperties",
         {QString::fromLatin1(kDevice), QVariantMap{{"Type", kBattery}, {"IsPresent", true}}});
    EXPECT_TRUE(ToldAgain());
    EXPECT_EQ(seen, kOnMains);
}

// The daemon started after the program, stopped and started again: each
// arrival and departure is told, and so are the signals of each new daemon.
TEST_F(Watched, TheDaemonComingAndGoingIsTold) {
    Watch();
    ASSERT_EQ(source.Read(), kNoBattery);
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        Settle();
        const pid_t daemon = StartMock(R"({"OnBattery": true})");
        EXPECT_TRUE(ToldAgain()) << "arrived";
        // A laptop's battery: OnBattery alone is a UPS, no battery.
        Display(kBattery, kDischarging, true);
        // The reading at the arrival may come before the mock's objects (the
        // mock takes its name first, UPower makes its objects first).
        EXPECT_EQ(source.Read(), kOnBattery);
        Settle();
        SetOnBattery(false);
        EXPECT_TRUE(ToldAgain()) << "a signal of the new daemon";
        EXPECT_EQ(seen, kOnMains);
        Settle();
        seen.reset();
        Stop(daemon);
        EXPECT_TRUE(ToldAgain()) << "left";
        EXPECT_EQ(seen, kNoBattery);
    }
}

// UPower's own daemon on a machine umockdev makes up
// (tests/linux/upower-machine.py): what it says of each machine, and its
// signals when the mains is unplugged and plugged in again.
struct Machine {
    const char* name;
    std::vector<std::string> flags;
    int devices;  // the daemon is ready once it lists them
    PowerSource want;
};

class RealDaemon : public Watched {
protected:
    pid_t StartMachine(const Machine& machine) {
        std::vector<std::string> args = {"/usr/bin/umockdev-wrapper", "/usr/bin/python3",
                                         Here() + "/upower-machine.py"};
        args.insert(args.end(), machine.flags.begin(), machine.flags.end());
        const pid_t pid = Start(args);
        EXPECT_TRUE(WaitFor(kUPower, true)) << "the daemon took its name";
        EXPECT_TRUE(SpinUntil(
            [&] {
                const QDBusMessage reply = Ask(kDaemonPath, kUPower, "EnumerateDevices", {});
                return reply.type() == QDBusMessage::ReplyMessage &&
                       qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().value(0)).size() ==
                           machine.devices;
            },
            5000))
            << "the daemon found the machine's devices";
        return pid;
    }
};

TEST_F(RealDaemon, ReadTellsWhatEachMachineIs) {
    const std::vector<Machine> machines = {
        {"a desktop", {}, 1, kNoBattery},
        {"a laptop on mains", {"--battery"}, 2, kOnMains},
        {"a laptop on battery", {"--battery", "--unplugged"}, 2, kOnBattery},
    };
    for (const Machine& m : machines) {
        SCOPED_TRACE(m.name);
        const pid_t daemon = StartMachine(m);
        EXPECT_EQ(UPowerSource().Read(), m.want);
        Stop(daemon);
        ASSERT_TRUE(WaitFor(kUPower, false));
    }
}

TEST_F(RealDaemon, UnpluggingAndPluggingInAreTold) {
    const pid_t machine = StartMachine({"a laptop on mains", {"--battery"}, 2, kOnMains});
    Watch();
    ASSERT_EQ(source.Read(), kOnMains);
    // The kernel's word reaches the daemon's devices first and its own
    // object last: each signal is read again, the last one tells.
    ::kill(machine, SIGUSR1);
    EXPECT_TRUE(SpinUntil([&] { return seen == kOnBattery; }, 10000)) << "unplugged";
    ::kill(machine, SIGUSR2);
    EXPECT_TRUE(SpinUntil([&] { return seen == kOnMains; }, 10000)) << "plugged in";
}

// A daemon that owns its name and never answers: the window waits the short
// budget, not the bus's own 25 seconds, and sees mains power.
TEST_F(UPower, ADaemonThatDoesNotAnswerCostsOnlyTheShortWait) {
    Start({"/usr/bin/python3", "-c",
           "import dbus, time\n"
           "bus = dbus.SystemBus()\n"
           "bus.request_name('org.freedesktop.UPower')\n"
           "time.sleep(600)\n"});
    ASSERT_TRUE(WaitFor(kUPower, true));
    UPowerSource source;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(source.Read(), kNoBattery);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

}  // namespace
}  // namespace kvl::test

#include "UPowerSourceTest.moc"
