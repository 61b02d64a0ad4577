// ActiveSchemePort against the stand-in powrprof.dll: the active plan from
// its activation log, the mode from its mode log through the functions the
// port picks for the system's set and the power source, and the rule that
// only a system which calls back for GUID_ACTIVE_POWERSCHEME tells the
// scheme in force. Functions of the test's own stand in for a system that
// takes the registration and never calls, as Wine's own library does.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "CaseLabel.h"
#include "Win32TestSupport.h"
#include "platform/win32/Win32SystemPorts.h"

namespace kvl::test {
namespace {

constexpr Guid kSaver = {0xa1841308, 0x3541, 0x4fab, {0xbc, 0x81, 0xf7, 0x15, 0x56, 0xf2, 0x0b, 0x4a}};
constexpr Guid kHigh = {0x8c5e7fda, 0xe8bf, 0x4a96, {0x9a, 0x85, 0xa6, 0xe2, 0x3a, 0x8c, 0x63, 0x5c}};
constexpr Guid kBestPerformance = {
    0xded574b5, 0x45a0, 0x4f42, {0x87, 0x37, 0x46, 0x34, 0x5c, 0x09, 0xc2, 0x38}};
constexpr Guid kBalancedPlan = {0x381b4222, 0xf694, 0x41f0, {0x96, 0x85, 0xff, 0x5b, 0xb2, 0x60, 0xdf, 0x2e}};
constexpr Guid kVendor = {0x0000beef, 0x1234, 0x5678, {0x9a, 0xbc, 0xde, 0xf0, 0x12, 0x34, 0x56, 0x78}};
// The standard plans and a vendor's of Balanced's personality, kept as
// Windows keeps it: an index.
constexpr char kWithVendor[] =
    "{a1841308-3541-4fab-bc81-f71556f20b4a} Power saver\n"
    "{381b4222-f694-41f0-9685-ff5bb260df2e} Balanced\n"
    "{8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c} High performance\n"
    "{0000beef-1234-5678-9abc-def012345678}+2 Vendor balanced\n";
// Best power efficiency, as the system's own signals put it on top.
constexpr char kBatterySaverOverlay[] = "{961cc777-2547-4f9d-8174-7d86181b8a7a}";

class ActiveSchemeTest : public StandInTest {
protected:
    ActiveSchemeTest() : StandInTest("kvl-active-") {}
    void SetUp() override {
        StandInTest::SetUp();
        modeLog_ = ScratchFile("modes.log");
        ::SetEnvironmentVariableA("KVL_POWRPROF_MODE_LOG", modeLog_.c_str());
        LogScheme();
    }
    // The function of each line of the mode log, in order.
    std::vector<std::string> ModeCalls() const {
        std::vector<std::string> calls;
        const std::string text = ReadWholeFile(modeLog_);
        std::size_t at = 0;
        for (std::size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
            const std::string line = text.substr(at, end - at);
            const std::size_t name = line.find(' ', line.find(' ') + 1) + 1;
            calls.push_back(line.substr(name, line.find(' ', name) - name));
        }
        return calls;
    }
    std::string modeLog_;
};

struct ReadCase {
    const char* label;
    const char* modes;          // KVL_POWRPROF_MODES; null: none
    const char* source;         // the power source's control file
    Guid plan;                  // made active by another program
    const char* systemOverlay;  // KVL_POWRPROF_SYSTEM_OVERLAY; null: none
    ActiveScheme::Mode wantModes;
    Guid wantMode;
    const char* wantQuery;  // the mode function the reading asks; null: none
};

class ReadsTheStandIn : public ActiveSchemeTest, public ::testing::WithParamInterface<ReadCase> {};

// Another program's activation is the plan in force; the mode is the one
// of the source the machine runs on, through the set the system has.
TEST_P(ReadsTheStandIn, ThePlanAndTheModeInForce) {
    const ReadCase& c = GetParam();
    if (c.modes != nullptr) ::SetEnvironmentVariableA("KVL_POWRPROF_MODES", c.modes);
    ::SetEnvironmentVariableA("KVL_POWRPROF_SYSTEM_OVERLAY", c.systemOverlay);
    UseSchemes(kWithVendor);
    UseSource(c.source);
    win32::PowerModes modes;
    win32::PowerSource source;
    if (modes.Supported()) {
        ASSERT_EQ(modes.SetMode(kBestPerformance), 0u);
    }
    ActivatedElsewhere(c.plan);
    std::string registration;
    {
        win32::ActiveSchemePort port(modes, source);
        const std::size_t before = ModeCalls().size();
        const ActiveScheme scheme = port.Read();
        EXPECT_TRUE(scheme.known);
        EXPECT_EQ(scheme.plan, c.plan);
        EXPECT_EQ(static_cast<int>(scheme.modes), static_cast<int>(c.wantModes));
        EXPECT_EQ(scheme.mode, c.wantMode);
        const std::vector<std::string> calls = ModeCalls();
        EXPECT_EQ(
            std::vector<std::string>(calls.begin() + static_cast<std::ptrdiff_t>(before), calls.end()),
            c.wantQuery != nullptr ? std::vector<std::string>{c.wantQuery} : std::vector<std::string>{});
        const std::vector<std::string> lines = SchemeLog();
        ASSERT_GE(lines.size(), 2u);
        ASSERT_EQ(lines[0].rfind("register ", 0), 0u);
        registration = lines[0].substr(9);
        EXPECT_EQ(lines[1], "deliver " + registration + " " + GuidText(c.plan));
    }
    EXPECT_EQ(SchemeLog().back(), "unregister " + registration) << "the port's registration outlived it";
}

using Mode = ActiveScheme::Mode;
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadsTheStandIn,
    ::testing::Values(
        ReadCase{"no_modes", nullptr, "mains", kBalancedPlan, nullptr, Mode::None, Guid{}, nullptr},
        ReadCase{"documented_on_mains", "documented", "mains", kBalancedPlan, nullptr, Mode::Told,
                 kBestPerformance, "PowerGetUserConfiguredACPowerMode"},
        ReadCase{"documented_on_battery", "documented", "battery", kBalancedPlan, nullptr, Mode::Told,
                 kBestPerformance, "PowerGetUserConfiguredDCPowerMode"},
        ReadCase{"documented_without_a_battery", "documented", "none", kBalancedPlan, nullptr, Mode::Told,
                 kBestPerformance, "PowerGetUserConfiguredACPowerMode"},
        ReadCase{"a_vendor_plan_of_balanced", "documented", "mains", kVendor, nullptr, Mode::Told,
                 kBestPerformance, "PowerGetUserConfiguredACPowerMode"},
        // No mode works on a plan of another personality: that plan alone is in force.
        ReadCase{"a_plan_that_takes_no_modes", "documented", "mains", kHigh, nullptr, Mode::None, Guid{},
                 nullptr},
        ReadCase{"older_under_a_plan_that_takes_no_modes", "older", "mains", kSaver, nullptr, Mode::None,
                 Guid{}, nullptr},
        // The user's overlay, not the one the system puts on top for a while.
        ReadCase{"older", "older", "battery", kBalancedPlan, nullptr, Mode::Told, kBestPerformance,
                 "PowerGetActualOverlayScheme"},
        ReadCase{"older_under_battery_saver", "older", "battery", kBalancedPlan, kBatterySaverOverlay,
                 Mode::Told, kBestPerformance, "PowerGetActualOverlayScheme"},
        // Only the effective overlay: in force, but which one is not known.
        ReadCase{"effective_only_under_battery_saver", "effective-only", "battery", kBalancedPlan,
                 kBatterySaverOverlay, Mode::Untold, Guid{}, nullptr}),
    CaseLabel());

// A system of the test's own: a fixed plan whatever was activated, and a
// registration that calls back as the case says, as Windows does at once,
// or never, as Wine's own library does.
enum class Registering { CallsAtOnce, NeverCalls, Refuses, Missing };

struct System {
    Registering registering = Registering::NeverCalls;
    win32::fn::DeviceNotifyCallbackRoutine callback = nullptr;
    PVOID context = nullptr;
    int registrations = 0, unregistrations = 0;
};
System gSystem;

DWORD WINAPI FixedPlan(HKEY, ::GUID** active) {
    auto* plan = static_cast<::GUID*>(::LocalAlloc(LMEM_FIXED, sizeof(::GUID)));
    std::memcpy(plan, &kSaver, sizeof kSaver);
    *active = plan;
    return ERROR_SUCCESS;
}

DWORD WINAPI Subscribe(LPCGUID, DWORD, HANDLE recipient, PHPOWERNOTIFY handle) {
    if (gSystem.registering == Registering::Refuses) return ERROR_CALL_NOT_IMPLEMENTED;
    const auto* parameters = static_cast<const win32::fn::DeviceNotifySubscribeParameters*>(recipient);
    gSystem.callback = parameters->callback;
    gSystem.context = parameters->context;
    ++gSystem.registrations;
    *handle = reinterpret_cast<HPOWERNOTIFY>(static_cast<ULONG_PTR>(0xbeef));
    if (gSystem.registering == Registering::CallsAtOnce)
        gSystem.callback(gSystem.context, PBT_POWERSETTINGCHANGE, nullptr);
    return ERROR_SUCCESS;
}

DWORD WINAPI Unsubscribe(HPOWERNOTIFY handle) {
    if (handle == reinterpret_cast<HPOWERNOTIFY>(static_cast<ULONG_PTR>(0xbeef))) ++gSystem.unregistrations;
    return ERROR_SUCCESS;
}

struct KnownCase {
    const char* label;
    Registering registering;
    bool known;  // at the first reading
};

class KnownRule : public ActiveSchemeTest, public ::testing::WithParamInterface<KnownCase> {};

// Only a call back counts: a plan answered without one is no plan in force.
// The registration is made once and undone when the port goes.
TEST_P(KnownRule, OnlyASystemThatCallsBackTellsThePlan) {
    const KnownCase& c = GetParam();
    gSystem = System{c.registering};
    win32::PowerModes modes;
    win32::PowerSource source;
    {
        win32::ActiveSchemePort port(modes, source, &FixedPlan,
                                     c.registering == Registering::Missing ? nullptr : &Subscribe,
                                     &Unsubscribe);
        const ActiveScheme first = port.Read();
        EXPECT_EQ(first.known, c.known);
        if (first.known) {
            EXPECT_EQ(first.plan, kSaver);
        }
        EXPECT_EQ(port.Read().known, c.known) << "asked again";
        if (gSystem.callback != nullptr && !c.known) {
            // A later call, as of a change: known from then on.
            gSystem.callback(gSystem.context, PBT_POWERSETTINGCHANGE, nullptr);
            EXPECT_TRUE(port.Read().known) << "after the system called back";
        }
    }
    const bool registered =
        c.registering == Registering::CallsAtOnce || c.registering == Registering::NeverCalls;
    EXPECT_EQ(gSystem.registrations, registered ? 1 : 0);
    EXPECT_EQ(gSystem.unregistrations, registered ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, KnownRule,
                         ::testing::Values(KnownCase{"calls_at_once", Registering::CallsAtOnce, true},
                                           KnownCase{"never_calls", Registering::NeverCalls, false},
                                           KnownCase{"refuses", Registering::Refuses, false},
                                           KnownCase{"missing", Registering::Missing, false}),
                         CaseLabel());

}  // namespace
}  // namespace kvl::test
