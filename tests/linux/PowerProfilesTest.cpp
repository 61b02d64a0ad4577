// The power profiles port against the real daemon and against a stand-in
// for what the real one cannot show, each on a private system bus
// (tests/linux/with-system-bus.sh).
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusVariant>

#include <string>
#include <vector>

#include "BusProcesses.h"
#include "SchemeIds.h"
#include "platform/PowerModes.h"
#include "platform/linux/LinuxPorts.h"
#include "platform/linux/PowerProfiles.h"
#include "platform/linux/SleepWatch.h"
#include "schemes/SchemeCatalogue.h"

namespace kvl::test {
namespace {

using linux_port::PowerProfiles;

constexpr char kCurrent[] = "org.freedesktop.UPower.PowerProfiles";
constexpr char kOlder[] = "net.hadess.PowerProfiles";

class Bus : public BusProcesses {
protected:
    void TearDown() override {
        BusProcesses::TearDown();
        ASSERT_TRUE(WaitFor(kCurrent, false));
        ASSERT_TRUE(WaitFor(kOlder, false));
    }

    pid_t StartDouble(const char* name, const char* profiles, const char* active, bool refuse = false) {
        std::vector<std::string> args = {"/usr/bin/python3", Here() + "/profiles-double.py",
                                         std::string("--name=") + (name == kCurrent ? "current" : "older"),
                                         std::string("--profiles=") + profiles,
                                         std::string("--active=") + active};
        if (refuse) args.emplace_back("--refuse");
        const pid_t pid = Start(args);
        EXPECT_TRUE(WaitFor(name, true)) << "the stand-in took its name";
        return pid;
    }
    // The daemon Debian ships, with a policy service that allows or refuses
    // every switch. Its placeholder driver offers power-saver and balanced.
    void StartRealDaemon(bool allow) {
        Start({"/usr/bin/python3", "-m", "dbusmock", "--system", "--template", "polkitd"});
        ASSERT_TRUE(WaitFor("org.freedesktop.PolicyKit1", true));
        QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.PolicyKit1",
                                                           "/org/freedesktop/PolicyKit1/Authority",
                                                           "org.freedesktop.DBus.Mock", "AllowUnknown");
        call << allow;
        ASSERT_EQ(QDBusConnection::systemBus().call(call).type(), QDBusMessage::ReplyMessage);
        Start({"/usr/libexec/power-profiles-daemon"});
        ASSERT_TRUE(WaitFor(kOlder, true)) << "the daemon took its name";
    }
    // Real hardware drivers would let the daemon change this machine.
    static bool MachineHasProfileDrivers() {
        for (const char* path :
             {"/sys/firmware/acpi/platform_profile", "/sys/devices/system/cpu/intel_pstate",
              "/sys/devices/system/cpu/amd_pstate"})
            if (::access(path, F_OK) == 0) return true;
        return false;
    }

    static std::string Active(const char* name) {
        const std::string path =
            name == kCurrent ? "/org/freedesktop/UPower/PowerProfiles" : "/net/hadess/PowerProfiles";
        QDBusMessage call = QDBusMessage::createMethodCall(name, QString::fromStdString(path),
                                                           "org.freedesktop.DBus.Properties", "Get");
        call << QString::fromLatin1(name) << QStringLiteral("ActiveProfile");
        const QDBusMessage reply = QDBusConnection::systemBus().call(call);
        return reply.arguments().value(0).value<QDBusVariant>().variant().toString().toStdString();
    }

    // What the catalogue lists from the port.
    static std::vector<std::string> Listed(PowerProfiles& power, bool* complete = nullptr) {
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
    PowerProfiles power;
    EXPECT_EQ(power.SetActiveScheme(&kPowerSaverPlan), 0u);
    Stop(daemon);
    ASSERT_TRUE(WaitFor(kCurrent, false));
    EXPECT_EQ(power.SetActiveScheme(&kBalancedPlan), PowerProfiles::kNoDaemon);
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
    EXPECT_EQ(power.ReadFriendlyName(&kPowerSaverPlan, nullptr, nullptr, nullptr, &size), 0u);
    EXPECT_EQ(size, sizeof(u"Power saver"));
    std::uint8_t small[4];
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
    linux_port::SleepWatch watch([&] { ++wakes; });
    ASSERT_TRUE(watch.Watching());
    Start({"/usr/bin/python3", Here() + "/login-double.py"});
    ASSERT_TRUE(WaitFor("org.freedesktop.login1", true));
    const QDBusMessage sleep = QDBusMessage::createMethodCall(
        "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "Sleep");
    for (int round = 1; round <= 2; ++round) {
        ASSERT_EQ(QDBusConnection::systemBus().call(sleep).type(), QDBusMessage::ReplyMessage);
        EXPECT_TRUE(SpinUntil([&] { return wakes == round; }, 5000)) << "wake " << round;
        SpinUntil([] { return false; }, 200);  // nothing more comes
        EXPECT_EQ(wakes, round) << "the announcement of the sleep itself is no wake";
    }
}

}  // namespace
}  // namespace kvl::test

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);  // the bus connection wants one
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
