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
    const char* modes;   // KVL_POWRPROF_MODES; null: none
    const char* source;  // the power source's control file
    Guid wantMode;
    const char* wantQuery;  // the mode function the reading asks; null: none
};

class ReadsTheStandIn : public ActiveSchemeTest, public ::testing::WithParamInterface<ReadCase> {};

// Another program's activation is the plan in force; the mode is the one
// of the source the machine runs on, through the set the system has.
TEST_P(ReadsTheStandIn, ThePlanAndTheModeInForce) {
    const ReadCase& c = GetParam();
    if (c.modes != nullptr) ::SetEnvironmentVariableA("KVL_POWRPROF_MODES", c.modes);
    UseSource(c.source);
    win32::PowerModes modes;
    win32::PowerSource source;
    if (modes.Supported()) {
        ASSERT_EQ(modes.SetMode(kBestPerformance), 0u);
    }
    ActivatedElsewhere(kHigh);
    win32::ActiveSchemePort port(modes, source);
    port.Told();
    const std::size_t before = ModeCalls().size();
    const ActiveScheme scheme = port.Read();
    EXPECT_TRUE(scheme.known);
    EXPECT_EQ(scheme.plan, kHigh);
    EXPECT_EQ(scheme.mode, c.wantMode);
    const std::vector<std::string> calls = ModeCalls();
    EXPECT_EQ(std::vector<std::string>(calls.begin() + static_cast<std::ptrdiff_t>(before), calls.end()),
              c.wantQuery != nullptr ? std::vector<std::string>{c.wantQuery} : std::vector<std::string>{});
    EXPECT_EQ(SchemeLog(), std::vector<std::string>{}) << "the port registered for the plan itself";
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadsTheStandIn,
                         ::testing::Values(ReadCase{"no_modes", nullptr, "mains", Guid{}, nullptr},
                                           ReadCase{"documented_on_mains", "documented", "mains",
                                                    kBestPerformance, "PowerGetUserConfiguredACPowerMode"},
                                           ReadCase{"documented_on_battery", "documented", "battery",
                                                    kBestPerformance, "PowerGetUserConfiguredDCPowerMode"},
                                           ReadCase{"documented_without_a_battery", "documented", "none",
                                                    kBestPerformance, "PowerGetUserConfiguredACPowerMode"},
                                           ReadCase{"older", "older", "battery", kBestPerformance,
                                                    "PowerGetEffectiveOverlayScheme"}),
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
