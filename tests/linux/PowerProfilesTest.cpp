// The power profiles port against the real daemon and against a stand-in
// for what the real one cannot show, each on a private system bus
// (tests/linux/with-system-bus.sh).
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusVariant>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "BusProcesses.h"
#include "SchemeIds.h"
#include "platform/PowerModes.h"
#include "platform/linux/LinuxPorts.h"
#include "platform/linux/PowerProfiles.h"
#include "platform/linux/SleepWatch.h"
#include "schemes/SchemeCatalogue.h"

namespace kvl {
// For the failure messages.
void PrintTo(const SchemeHold& hold, std::ostream* out) {
    *out << "{" << hold.holder << ", " << hold.profile << ", " << hold.reason << "}";
}
// Comparing vectors of holds looks this operator up through the namespace of SchemeHold, so it has
// to stand in kvl and not in the test's own namespace.
bool operator==(const SchemeHold& a, const SchemeHold& b) {
    return a.holder == b.holder && a.profile == b.profile && a.reason == b.reason;
}
}  // namespace kvl

namespace kvl::test {
namespace {

using linux_port::PowerProfiles;
using linux_port::ProfilesInForce;

constexpr char kCurrent[] = "org.freedesktop.UPower.PowerProfiles";
constexpr char kOlder[] = "net.hadess.PowerProfiles";

// The comparison is of addresses, not of text. Callers must pass kCurrent or kOlder themselves; an
// equal string stored elsewhere would get the older path.
QString PathOf(const char* name) {
    return QString::fromLatin1(name == kCurrent ? "/org/freedesktop/UPower/PowerProfiles"
                                                : "/net/hadess/PowerProfiles");
}

// Runs the daemons as child processes and talks to them over D-Bus without going through the port,
// so that what the port reports can be held against what the daemon itself says.
class Bus : public BusProcesses {
protected:
    void TearDown() override {
        BusProcesses::TearDown();
        // Both names must be free before the next test starts, or its port could find the daemon
        // of this one.
        ASSERT_TRUE(WaitFor(kCurrent, false));
        ASSERT_TRUE(WaitFor(kOlder, false));
    }

    pid_t StartDouble(const char* name, const char* profiles, const char* active, bool refuse = false,
                      const char* degraded = "") {
        std::vector<std::string> args = {"/usr/bin/python3",
                                         Here() + "/profiles-double.py",
                                         std::string("--name=") + (name == kCurrent ? "current" : "older"),
                                         std::string("--profiles=") + profiles,
                                         std::string("--active=") + active,
                                         std::string("--degraded=") + degraded};
        if (refuse) args.emplace_back("--refuse");
        const pid_t pid = Start(args);
        // An ASSERT cannot be used in a function that returns a value, so a failure is recorded
        // here and the test goes on.
        EXPECT_TRUE(WaitFor(name, true)) << "the stand-in took its name";
        return pid;
    }
    // The daemon Debian ships, with a policy service that allows or refuses
    // every switch. Its placeholder driver offers power-saver and balanced.
    void StartRealDaemon(bool allow) {
        // The policy service comes first and gets its answer before the daemon is started, so no
        // request of the daemon can meet a missing or undecided policy.
        Start({"/usr/bin/python3", "-m", "dbusmock", "--system", "--template", "polkitd"});
        ASSERT_TRUE(WaitFor("org.freedesktop.PolicyKit1", true));
        QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.PolicyKit1",
                                                           "/org/freedesktop/PolicyKit1/Authority",
                                                           "org.freedesktop.DBus.Mock", "AllowUnknown");
        call << allow;
        ASSERT_EQ(QDBusConnection::systemBus().call(call).type(), QDBusMessage::ReplyMessage);
        Start({"/usr/libexec/power-profiles-daemon"});
        // The tests address this daemon by the older name, so that is the one to wait for.
        ASSERT_TRUE(WaitFor(kOlder, true)) << "the daemon took its name";
    }
    // Real hardware drivers would let the daemon change this machine.
    static bool MachineHasProfileDrivers() {
        // Existence alone decides; nothing is opened or read.
        for (const char* path :
             {"/sys/firmware/acpi/platform_profile", "/sys/devices/system/cpu/intel_pstate",
              "/sys/devices/system/cpu/amd_pstate"})
            if (::access(path, F_OK) == 0) return true;
        return false;
    }

    static std::string Active(const char* name) {
        QDBusMessage call =
            QDBusMessage::createMethodCall(name, PathOf(name), "org.freedesktop.DBus.Properties", "Get");
        call << QString::fromLatin1(name) << QStringLiteral("ActiveProfile");
        const QDBusMessage reply = QDBusConnection::systemBus().call(call);
        // An error reply carries no variant, so the conversions end in an empty string, which
        // equals no profile name.
        return reply.arguments().value(0).value<QDBusVariant>().variant().toString().toStdString();
    }
    // As another program sets it.
    static void SetActive(const char* name, const char* profile) {
        QDBusMessage call =
            QDBusMessage::createMethodCall(name, PathOf(name), "org.freedesktop.DBus.Properties", "Set");
        // Properties.Set takes its value as a D-Bus variant. Without the QDBusVariant wrapper the
        // profile would be sent as a plain string and the call would have the wrong signature.
        call << QString::fromLatin1(name) << QStringLiteral("ActiveProfile")
             << QVariant::fromValue(QDBusVariant(QString::fromLatin1(profile)));
        const QDBusMessage reply = QDBusConnection::systemBus().call(call);
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }

    // What the catalogue lists from the port.
    static std::vector<std::string> Listed(PowerProfiles& power, bool* complete = nullptr) {
        // A list without a window: it records the texts the catalogue adds and ignores the
        // selection. Both lists are filled, but only the low one is returned.
        struct List final : ISchemeList {
            std::vector<std::string> items;
            void AddItem(std::string text) override { items.push_back(std::move(text)); }
            void SetItemIndex(int) override {}
            int ItemIndex() const override { return -1; }
        } low, high;
        linux_port::NoPowerModes modes;
        linux_port::Utf8CodePage page;
        SchemeCatalogue catalogue;
        Settings settings;
        catalogue.BuildCatalogue(power, modes, page, low, high, settings, true);
        // The flag is read after the build. It is what tells a full list from one cut short
        // because the daemon gave no answer.
        if (complete != nullptr) *complete = catalogue.ListComplete;
        return low.items;
    }
};

TEST_F(Bus, TheRealDaemonListsItsProfilesAndSwitchesWhenAllowed) {
    if (MachineHasProfileDrivers()) GTEST_SKIP() << "this machine has profile drivers the daemon would drive";
    StartRealDaemon(true);
    PowerProfiles power;
    bool complete = false;
    EXPECT_EQ(Listed(power, &complete), (std::vector<std::string>{"Power saver", "Balanced"}));
    EXPECT_TRUE(complete);
    // The daemon starts on balanced, so going to power-saver and back makes both calls real
    // changes. Each is confirmed by asking the daemon.
    EXPECT_EQ(power.SetActiveScheme(&kPowerSaverPlan), 0u);
    EXPECT_EQ(Active(kOlder), "power-saver");
    EXPECT_EQ(power.SetActiveScheme(&kBalancedPlan), 0u);
    EXPECT_EQ(Active(kOlder), "balanced");
}

TEST_F(Bus, TheRealDaemonsRefusalIsReportedAndChangesNothing) {
    if (MachineHasProfileDrivers()) GTEST_SKIP() << "this machine has profile drivers the daemon would drive";
    StartRealDaemon(false);
    PowerProfiles power;
    const std::string before = Active(kOlder);
    // The target is whichever profile is not active. Asking for the active one would leave it
    // unchanged even if the switch had been allowed.
    EXPECT_EQ(power.SetActiveScheme(before == "balanced" ? &kPowerSaverPlan : &kBalancedPlan),
              PowerProfiles::kRefused);
    EXPECT_EQ(Active(kOlder), before);
}

TEST_F(Bus, ThreeProfilesUnderTheCurrentName) {
    StartDouble(kCurrent, "power-saver,balanced,performance", "balanced");
    PowerProfiles power;
    EXPECT_EQ(Listed(power), (std::vector<std::string>{"Power saver", "Balanced", "Performance"}));
    Guid id{};
    std::uint32_t size = sizeof id;
    // Index 2 is the third profile counted from zero: power-saver, balanced, performance. The size
    // passed in is that of the Guid the port writes.
    ASSERT_EQ(power.Enumerate(nullptr, nullptr, IPowerSchemes::AccessScheme, 2,
                              reinterpret_cast<std::uint8_t*>(&id), &size),
              0u);
    EXPECT_TRUE(id == kHighPerformance);
    EXPECT_EQ(power.SetActiveScheme(&kHighPerformance), 0u);
    EXPECT_EQ(Active(kCurrent), "performance");
}

TEST_F(Bus, TheCurrentNameIsPreferredWhereBothAnswer) {
    StartDouble(kCurrent, "power-saver,balanced", "balanced");
    StartDouble(kOlder, "power-saver,balanced", "balanced");
    PowerProfiles power;
    EXPECT_EQ(power.SetActiveScheme(&kPowerSaverPlan), 0u);
    EXPECT_EQ(Active(kCurrent), "power-saver");
    EXPECT_EQ(Active(kOlder), "balanced");
}

TEST_F(Bus, ProfilesTheProgramDoesNotKnowAreLeftOut) {
    StartDouble(kCurrent, "balanced,turbo-mode,power-saver", "balanced");
    PowerProfiles power;
    // The unknown turbo-mode in the middle drops out and does not end the listing. The other two
    // stay in the daemon's order, not in a fixed one.
    EXPECT_EQ(Listed(power), (std::vector<std::string>{"Balanced", "Power saver"}));
}

TEST_F(Bus, ARefusalIsReported) {
    StartDouble(kCurrent, "power-saver,balanced", "balanced", true);
    PowerProfiles power;
    EXPECT_EQ(power.SetActiveScheme(&kPowerSaverPlan), PowerProfiles::kRefused);
    EXPECT_EQ(Active(kCurrent), "balanced");
}

TEST_F(Bus, ADaemonThatGoesAwayIsFoundAgainAtTheNextSwitch) {
    pid_t daemon = StartDouble(kCurrent, "power-saver,balanced", "balanced");
    // The same port object serves the whole test, so whatever it learned about the first daemon
    // must not stand in the way of the second.
    PowerProfiles power;
    EXPECT_EQ(power.SetActiveScheme(&kPowerSaverPlan), 0u);
    Stop(daemon);
    // Without this wait the next switch could still reach the daemon on its way out.
    ASSERT_TRUE(WaitFor(kCurrent, false));
    EXPECT_EQ(power.SetActiveScheme(&kBalancedPlan), PowerProfiles::kNoDaemon);
    // Starts as true so that the false expected below must come from the catalogue.
    bool complete = true;
    EXPECT_TRUE(Listed(power, &complete).empty());
    EXPECT_FALSE(complete) << "an empty answer is not a complete list";
    // Back, now under the older name only.
    StartDouble(kOlder, "power-saver,balanced", "power-saver");
    EXPECT_EQ(power.SetActiveScheme(&kBalancedPlan), 0u);
    EXPECT_EQ(Active(kOlder), "balanced");
}

TEST_F(Bus, IdentifiersOfNoProfileAndSmallBuffers) {
    PowerProfiles power;  // no daemon needed
    EXPECT_EQ(power.SetActiveScheme(&kModeBestEfficiency), PowerProfiles::kUnknownPlan);
    EXPECT_EQ(power.SetActiveScheme(nullptr), PowerProfiles::kUnknownPlan);
    std::uint32_t size = 0;
    // With no buffer the call succeeds and only reports the size, in bytes and with the
    // terminator: "Power saver" is 11 characters, so (11 + 1) * 2 = 24.
    EXPECT_EQ(power.ReadFriendlyName(&kPowerSaverPlan, nullptr, nullptr, nullptr, &size), 0u);
    EXPECT_EQ(size, sizeof(u"Power saver"));
    std::uint8_t small[4];
    // The size is input and output, so it is set to the buffer's length before each call that
    // passes a buffer. Here 4 bytes are offered and "Balanced" needs (8 + 1) * 2 = 18, which comes
    // back with kMoreData.
    size = sizeof small;
    EXPECT_EQ(power.ReadFriendlyName(&kBalancedPlan, nullptr, nullptr, small, &size),
              PowerProfiles::kMoreData);
    EXPECT_EQ(size, sizeof(u"Balanced"));
    char16_t name[32] = {};
    size = sizeof name;
    ASSERT_EQ(power.ReadFriendlyName(&kHighPerformance, nullptr, nullptr,
                                     reinterpret_cast<std::uint8_t*>(name), &size),
              0u);
    EXPECT_EQ(std::u16string(name), u"Performance");
    EXPECT_EQ(power.ReadFriendlyName(&kModeBestPerformance, nullptr, nullptr, nullptr, &size),
              PowerProfiles::kUnknownPlan);
}

TEST_F(Bus, EachWakeTheLoginManagerAnnouncesIsToldOnce) {
    int wakes = 0;
    // The watch is made before any login manager is on the bus, so its subscription has to hold
    // for a service that appears later.
    linux_port::SleepWatch watch([&] { ++wakes; });
    ASSERT_TRUE(watch.Watching());
    Start({"/usr/bin/python3", Here() + "/login-double.py"});
    ASSERT_TRUE(WaitFor("org.freedesktop.login1", true));
    const QDBusMessage sleep = QDBusMessage::createMethodCall(
        "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "Sleep");
    // The second round shows that the watch goes on after its first wake; the count must then be
    // exactly 2.
    for (int round = 1; round <= 2; ++round) {
        ASSERT_EQ(QDBusConnection::systemBus().call(sleep).type(), QDBusMessage::ReplyMessage);
        EXPECT_TRUE(SpinUntil([&] { return wakes == round; }, 5000)) << "wake " << round;
        // The condition never holds, so this simply runs the event loop for 200 ms and gives a
        // surplus announcement time to be counted.
        SpinUntil([] { return false; }, 200);  // nothing more comes
        EXPECT_EQ(wakes, round) << "the announcement of the sleep itself is no wake";
    }
}

// ---- what is in force ----

// A signal of the stand-in's own that the port does not watch. The bus
// hands one sender's signals on in the order it sent them: once this one is
// here, each that the stand-in sent before it has reached the port.
class Barrier : public QObject {
    Q_OBJECT

public:
    // The name is kept as a pointer and handed to PathOf, which compares addresses, so it must be
    // one of the two constants. The text-based SLOT connection relies on Q_OBJECT and the
    // generated code included at the end.
    explicit Barrier(const char* name) : name_(name) {
        QDBusConnection::systemBus().connect(QString::fromLatin1(name), PathOf(name),
                                             QStringLiteral("kvl.test.Double"), QStringLiteral("Reached"),
                                             this, SLOT(Reached()));
    }
    // True once the stand-in's signals so far have all arrived.
    bool Pass() {
        // The mark is taken before the call, so the signal counts whenever it is delivered. A
        // count left from an earlier pass cannot satisfy the wait.
        const int mark = reached_;
        const QDBusMessage reply = QDBusConnection::systemBus().call(
            QDBusMessage::createMethodCall(name_, PathOf(name_), "kvl.test.Double", "Reach"));
        return reply.type() == QDBusMessage::ReplyMessage && SpinUntil([&] { return reached_ > mark; }, 5000);
    }

public slots:
    void Reached() { ++reached_; }

private:
    const char* name_;
    int reached_ = 0;
};

bool InForce(const ActiveScheme& scheme, const Guid& plan) {
    // A daemon reports no power mode, so the mode must still be a default Guid.
    return scheme.known && scheme.plan == plan && scheme.mode == Guid{};
}

// What the owner of the window is told, counted, and what it reads anew
// each time it is told. The port watches from its making, before a case
// starts a daemon.
class Told : public Bus {
protected:
    void Watch() {
        ASSERT_TRUE(port.Watching());
        port.OnChange([this] {
            ++told;
            // The port is read inside the callback, so the tests see what an owner would get at
            // the moment it is told, not what a later reading would find.
            seen = port.Read();
            holds = port.Holds();
            degraded = port.Degraded();
        });
    }
    // Told again since Mark(), and `done` holds of what was read then.
    template <typename F>
    bool ToldUntil(F done) {
        // Both parts are needed. The state alone could be left over from an earlier step, and a
        // notice alone could belong to some other change; the wait goes on until a notice has come
        // and the last reading fits.
        return SpinUntil([&] { return told > before && done(); }, 5000);
    }
    // Call this before the action under test. A notice that arrives during the action's own bus
    // call would otherwise fall before the mark and be missed.
    void Mark() { before = told; }

    ProfilesInForce port;
    int told = 0;
    int before = 0;
    ActiveScheme seen;
    std::vector<SchemeHold> holds;
    std::string degraded;
};

struct ActiveCase {
    const char* name;
    const char* service;  // nullptr: no daemon
    const char* profiles;
    const char* active;
    ActiveScheme want;
};

TEST_F(Told, ReadGivesTheActiveProfilesPlanUnderEitherName) {
    const std::vector<ActiveCase> cases = {
        {"no daemon", nullptr, "", "", {}},
        {"power-saver, the current name",
         kCurrent,
         "power-saver,balanced,performance",
         "power-saver",
         {.known = true, .plan = kPowerSaverPlan}},
        {"performance, the older name",
         kOlder,
         "power-saver,balanced,performance",
         "performance",
         {.known = true, .plan = kHighPerformance}},
        {"balanced, the older name",
         kOlder,
         "power-saver,balanced",
         "balanced",
         {.known = true, .plan = kBalancedPlan}},
        // In force, but the plan of neither side.
        {"a profile of no known plan", kCurrent, "balanced,turbo-mode", "turbo-mode", {.known = true}},
    };
    // One port goes through all cases, so each result must come from the daemon now on the bus and
    // not from the case before.
    for (const ActiveCase& c : cases) {
        SCOPED_TRACE(c.name);
        pid_t daemon = 0;
        if (c.service != nullptr) daemon = StartDouble(c.service, c.profiles, c.active);
        const ActiveScheme read = port.Read();
        EXPECT_EQ(read.known, c.want.known);
        // For turbo-mode the wanted plan is a default Guid while known is true, which keeps
        // "unknown profile" apart from "no daemon".
        EXPECT_TRUE(read.plan == c.want.plan);
        EXPECT_TRUE(read.mode == Guid{});
        EXPECT_TRUE(port.Holds().empty());
        EXPECT_EQ(port.Degraded(), "");
        if (daemon != 0) {
            Stop(daemon);
            // The next case may use the other name, and with both on the bus the reading could
            // come from the wrong daemon.
            ASSERT_TRUE(WaitFor(c.service, false));
        }
    }
}

// Debian's daemon: another program's choice, the program's own switch, and
// a hold (as `powerprofilesctl launch` takes it) that ends when it is
// released or when its holder leaves the bus. Its placeholder driver holds
// power-saver as any other.
TEST_F(Told, TheRealDaemonsProfileAndHoldsAreReadAndTold) {
    if (MachineHasProfileDrivers()) GTEST_SKIP() << "this machine has profile drivers the daemon would drive";
    StartRealDaemon(true);
    Watch();
    // Each later step moves away from the profile before it, so this starting point makes the
    // first switch a real change.
    ASSERT_TRUE(InForce(port.Read(), kBalancedPlan)) << "the daemon starts on balanced";

    Mark();
    SetActive(kOlder, "power-saver");
    EXPECT_TRUE(ToldUntil([&] { return InForce(seen, kPowerSaverPlan); })) << "another program's choice";
    EXPECT_TRUE(InForce(port.Read(), kPowerSaverPlan));

    Mark();
    PowerProfiles power;
    ASSERT_EQ(power.SetActiveScheme(&kBalancedPlan), 0u);
    EXPECT_TRUE(ToldUntil([&] { return InForce(seen, kBalancedPlan); })) << "the program's own switch";

    // The hold asks for power-saver while balanced is the chosen profile, so both its start and
    // its end change what is in force.
    const SchemeHold hold{"org.example.Game", "power-saver", "Testing"};
    struct Ending {
        const char* name;
        bool release;  // ReleaseProfile; else the holder leaves the bus
    };
    for (const Ending ending : {Ending{"released", true}, Ending{"the holder left the bus", false}}) {
        SCOPED_TRACE(ending.name);
        uint cookie = 0;
        {
            // The holder needs a connection of its own, for leaving the bus must not take the
            // port's connection along. The inner block matters too: Qt closes a named connection
            // only when the last QDBusConnection copy is gone, so this object must be destroyed
            // before disconnectFromBus can end the hold.
            QDBusConnection holder = QDBusConnection::connectToBus(QDBusConnection::SystemBus, "holder");
            ASSERT_TRUE(holder.isConnected());
            QDBusMessage take = QDBusMessage::createMethodCall(kOlder, PathOf(kOlder), kOlder, "HoldProfile");
            take << QString::fromStdString(hold.profile) << QString::fromStdString(hold.reason)
                 << QString::fromStdString(hold.holder);
            Mark();
            const QDBusMessage taken = holder.call(take);
            ASSERT_EQ(taken.type(), QDBusMessage::ReplyMessage) << taken.errorMessage().toStdString();
            // The daemon's ticket for this hold, which ReleaseProfile needs to name it.
            cookie = taken.arguments().value(0).toUInt();
            EXPECT_TRUE(ToldUntil([&] { return !holds.empty(); })) << "the hold taken";
            EXPECT_EQ(holds, std::vector<SchemeHold>{hold});
            EXPECT_EQ(port.Holds(), std::vector<SchemeHold>{hold});
            EXPECT_TRUE(InForce(seen, kPowerSaverPlan)) << "the held profile is in force";

            // Marked before either ending: the release just below, or the disconnection after the
            // block.
            Mark();
            if (ending.release) {
                QDBusMessage release =
                    QDBusMessage::createMethodCall(kOlder, PathOf(kOlder), kOlder, "ReleaseProfile");
                release << cookie;
                ASSERT_EQ(holder.call(release).type(), QDBusMessage::ReplyMessage);
            }
        }
        if (!ending.release) QDBusConnection::disconnectFromBus("holder");
        EXPECT_TRUE(ToldUntil([&] { return holds.empty(); })) << "the hold ended";
        EXPECT_TRUE(port.Holds().empty());
        EXPECT_TRUE(InForce(seen, kBalancedPlan)) << "the chosen profile is back";
        // After a release the connection is still open. It is closed here so that the next round
        // gets a fresh one under the same name.
        if (ending.release) QDBusConnection::disconnectFromBus("holder");
    }
}

// What the real daemon cannot show: a degradation, and its end, told; a
// change of a property that says nothing of what is in force, not told.
TEST_F(Told, TheDegradationIsReadAndTold) {
    StartDouble(kCurrent, "power-saver,balanced,performance", "performance", false, "lap-detected");
    Barrier barrier(kCurrent);
    Watch();
    EXPECT_EQ(port.Degraded(), "lap-detected");
    // Lets everything sent during the setup arrive first, so that it is not counted after the mark
    // below.
    ASSERT_TRUE(barrier.Pass());

    Mark();
    const QDBusMessage other = QDBusConnection::systemBus().call(
        QDBusMessage::createMethodCall(kCurrent, PathOf(kCurrent), "kvl.test.Double", "Announce")
        << QStringList{QStringLiteral("Profiles")});
    ASSERT_EQ(other.type(), QDBusMessage::ReplyMessage);
    // That nothing was told can only be checked once the announcement has surely arrived. The
    // barrier's signal was sent after it, so no guessed delay is needed.
    ASSERT_TRUE(barrier.Pass());
    EXPECT_EQ(told, before) << "Profiles says nothing of what is in force";

    // From "lap-detected" to no reason and then to another one, so the end of a degradation and
    // the start of a new one are both covered.
    for (const char* reason : {"", "high-operating-temperature"}) {
        SCOPED_TRACE(reason);
        Mark();
        const QDBusMessage set = QDBusConnection::systemBus().call(
            QDBusMessage::createMethodCall(kCurrent, PathOf(kCurrent), "kvl.test.Double", "SetDegraded")
            << QString::fromLatin1(reason));
        ASSERT_EQ(set.type(), QDBusMessage::ReplyMessage);
        EXPECT_TRUE(ToldUntil([&] { return degraded == reason; }));
        EXPECT_EQ(port.Degraded(), reason);
    }

    // A daemon that says only that a property changed, without its value.
    Mark();
    // The notice names the property without a value, so the port cannot take the news from the
    // signal and has to tell its owner all the same.
    const QDBusMessage invalidated = QDBusConnection::systemBus().call(
        QDBusMessage::createMethodCall(kCurrent, PathOf(kCurrent), "kvl.test.Double", "Announce")
        << QStringList{QStringLiteral("ActiveProfileHolds")});
    ASSERT_EQ(invalidated.type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(ToldUntil([] { return true; })) << "an invalidated ActiveProfileHolds";
}

// The daemon started after the program, under either name, and gone again:
// each arrival and departure is told, and the stand-in's own announcement of
// a switch.
TEST_F(Told, TheDaemonComingAndGoingIsTold) {
    Watch();
    ASSERT_FALSE(port.Read().known);
    // The port was made once, with neither daemon present, so it has to follow both names from the
    // start. The second round also shows that it still watches after a departure.
    for (const char* name : {kCurrent, kOlder}) {
        SCOPED_TRACE(name);
        Mark();
        const pid_t daemon = StartDouble(name, "power-saver,balanced", "balanced");
        // The notice alone is awaited here; the profile is read separately on the next line.
        EXPECT_TRUE(ToldUntil([] { return true; })) << "arrived";
        EXPECT_TRUE(InForce(port.Read(), kBalancedPlan));
        Mark();
        SetActive(name, "power-saver");
        EXPECT_TRUE(ToldUntil([&] { return InForce(seen, kPowerSaverPlan); })) << "switched";
        Mark();
        Stop(daemon);
        EXPECT_TRUE(ToldUntil([&] { return !seen.known; })) << "left";
        // Keeps the first daemon from being on the bus together with the second.
        ASSERT_TRUE(WaitFor(name, false));
    }
}

// A daemon that owns its name and never answers: the window waits the short
// budget for each reading, not the bus's own 25 seconds, and knows nothing.
TEST_F(Told, ADaemonThatDoesNotAnswerCostsOnlyTheShortWait) {
    // The script takes the name but runs no main loop, so calls are delivered to it and get no
    // reply. This is different from a free name, where the bus can answer with an error at once.
    Start({"/usr/bin/python3", "-c",
           "import dbus, time\n"
           "bus = dbus.SystemBus()\n"
           "bus.request_name('org.freedesktop.UPower.PowerProfiles')\n"
           "time.sleep(600)\n"});
    ASSERT_TRUE(WaitFor(kCurrent, true));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(port.Read().known);
    EXPECT_TRUE(port.Holds().empty());
    EXPECT_EQ(port.Degraded(), "");
    // The limit covers the three readings together, so not even one of them may wait for the bus's
    // default. The steady clock is not moved by changes of the system time.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

}  // namespace
}  // namespace kvl::test

#include "PowerProfilesTest.moc"

int main(int argc, char** argv) {
    // The application object must exist before any test opens the bus and must outlive them all,
    // which is why this program has its own main. Signals reach the ports and the barrier through
    // its event loop.
    QCoreApplication app(argc, argv);  // the bus connection wants one
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
