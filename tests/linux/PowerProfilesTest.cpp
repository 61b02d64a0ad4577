// The power profiles port against the real daemon and against a stand-in
// for what the real one cannot show, each on a private system bus
// (tests/linux/with-system-bus.sh).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusVariant>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "SchemeIds.h"
#include "platform/PowerModes.h"
#include "platform/linux/LinuxPorts.h"
#include "platform/linux/PowerProfiles.h"
#include "platform/linux/SleepWatch.h"
#include "schemes/SchemeCatalogue.h"

extern char** environ;

namespace kvl::test {
namespace {

using linux_port::PowerProfiles;

constexpr char kCurrent[] = "org.freedesktop.UPower.PowerProfiles";
constexpr char kOlder[] = "net.hadess.PowerProfiles";

std::string Here() {
    return KVL_TESTS_LINUX_DIR;
}

bool NameOnBus(const char* name) {
    return QDBusConnection::systemBus().interface()->isServiceRegistered(QString::fromLatin1(name));
}

bool WaitFor(const char* name, bool present) {
    for (int i = 0; i < 200; ++i) {
        if (NameOnBus(name) == present) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// The processes a case starts, ended with it.
class Bus : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (std::getenv("DBUS_SYSTEM_BUS_ADDRESS") == nullptr)
            GTEST_FAIL() << "run under tests/linux/with-system-bus.sh";
    }
    void TearDown() override {
        for (const pid_t pid : pids_) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
        ASSERT_TRUE(WaitFor(kCurrent, false));
        ASSERT_TRUE(WaitFor(kOlder, false));
    }

    pid_t Start(std::vector<std::string> args) {
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        posix_spawn_file_actions_t quiet;  // the policy stand-in reports every call
        ::posix_spawn_file_actions_init(&quiet);
        ::posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        EXPECT_EQ(::posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), environ), 0) << args[0];
        ::posix_spawn_file_actions_destroy(&quiet);
        pids_.push_back(pid);
        return pid;
    }
    void Stop(pid_t pid) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        std::erase(pids_, pid);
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

    std::vector<pid_t> pids_;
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

// Runs the event loop until `done` holds or `ms` have passed.
template <typename F>
bool SpinUntil(F done, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done() && std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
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
