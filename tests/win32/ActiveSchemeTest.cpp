// ActiveSchemePort against the stand-in powrprof.dll: the active plan from
// its activation log, the mode from its mode log through the functions the
// port picks for the system's set and the power source, and the rule that
// the scheme in force is known only once the port has been told that the
// system told the plan, which the window shell tells it. A fixed plan of the
// test's own stands for a library that answers whatever was activated, as
// Wine's own does.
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
    win32::ActiveSchemePort port(modes, source);
    port.Told();
    const std::size_t before = ModeCalls().size();
    const ActiveScheme scheme = port.Read();
    EXPECT_TRUE(scheme.known);
    EXPECT_EQ(scheme.plan, c.plan);
    EXPECT_EQ(static_cast<int>(scheme.modes), static_cast<int>(c.wantModes));
    EXPECT_EQ(scheme.mode, c.wantMode);
    const std::vector<std::string> calls = ModeCalls();
    EXPECT_EQ(std::vector<std::string>(calls.begin() + static_cast<std::ptrdiff_t>(before), calls.end()),
              c.wantQuery != nullptr ? std::vector<std::string>{c.wantQuery} : std::vector<std::string>{});
    EXPECT_EQ(SchemeLog(), std::vector<std::string>{}) << "the port registered for the plan itself";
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

// A plan of the test's own, whatever was activated.
DWORD WINAPI FixedPlan(HKEY, ::GUID** active) {
    auto* plan = static_cast<::GUID*>(::LocalAlloc(LMEM_FIXED, sizeof(::GUID)));
    std::memcpy(plan, &kSaver, sizeof kSaver);
    *active = plan;
    return ERROR_SUCCESS;
}

// When the port hears that the system told the plan: never (Wine), before
// the first reading (the shell's registration, answered at once, comes
// before the form's creation), after a reading, or from a thread of the
// system's.
enum class ToldAt { Never, BeforeTheFirstReading, AfterTheFirstReading, OnAnotherThread };

DWORD WINAPI TellFromAnotherThread(PVOID port) {
    static_cast<win32::ActiveSchemePort*>(port)->Told();
    return 0;
}

struct KnownCase {
    const char* label;
    ToldAt told;
    bool planRead;      // PowerGetActiveScheme is there
    bool knownAtFirst;  // the first reading
    bool knownAfter;    // a reading after the word, or a second one
};

class KnownRule : public ActiveSchemeTest, public ::testing::WithParamInterface<KnownCase> {};

// Only the system's word counts: a plan answered without it is no plan in
// force; once told, every reading after is known, however early the word came.
TEST_P(KnownRule, OnlyThePlanTheSystemToldCounts) {
    const KnownCase& c = GetParam();
    win32::PowerModes modes;
    win32::PowerSource source;
    win32::ActiveSchemePort port(modes, source, c.planRead ? &FixedPlan : nullptr);
    if (c.told == ToldAt::BeforeTheFirstReading) port.Told();
    if (c.told == ToldAt::OnAnotherThread) {
        const HANDLE thread = ::CreateThread(nullptr, 0, &TellFromAnotherThread, &port, 0, nullptr);
        ASSERT_NE(thread, nullptr);
        ::WaitForSingleObject(thread, INFINITE);
        ::CloseHandle(thread);
    }
    const ActiveScheme first = port.Read();
    EXPECT_EQ(first.known, c.knownAtFirst);
    if (c.told == ToldAt::AfterTheFirstReading) port.Told();
    const ActiveScheme after = port.Read();
    EXPECT_EQ(after.known, c.knownAfter) << "read again";
    if (after.known) {
        EXPECT_EQ(after.plan, kSaver);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KnownRule,
    ::testing::Values(
        KnownCase{"never_told", ToldAt::Never, true, false, false},
        KnownCase{"told_before_the_first_reading", ToldAt::BeforeTheFirstReading, true, true, true},
        KnownCase{"told_after_the_first_reading", ToldAt::AfterTheFirstReading, true, false, true},
        KnownCase{"told_on_another_thread", ToldAt::OnAnotherThread, true, true, true},
        KnownCase{"told_without_the_plans_function", ToldAt::BeforeTheFirstReading, false, false, false}),
    CaseLabel());

}  // namespace
}  // namespace kvl::test
