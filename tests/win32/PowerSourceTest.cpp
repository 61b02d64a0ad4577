// PowerSource against the stand-in powrprof.dll, whose control file
// (KVL_POWRPROF_SOURCE) says where the power comes from: the function is
// found by the program's own run-time lookup and called through its
// declaration. Where the battery state cannot be had, the port falls back
// to GetSystemPowerStatus, whose answers Wine takes from the host: a
// function of the test's own stands in for it, answering as the
// documentation lets the system answer.
#include <gtest/gtest.h>

#include <windows.h>

#include <ostream>
#include <string>

#include "CaseLabel.h"
#include "Win32TestSupport.h"
#include "platform/win32/Win32SystemPorts.h"

namespace kvl {

// For the failure messages.
void PrintTo(const PowerSource& source, std::ostream* out) {
    *out << (source.batteryPresent ? "battery present" : "no battery")
         << (source.onBattery ? ", running on it" : ", on the mains");
}

namespace test {
namespace {

class PowerSourceTest : public StandInTest {
protected:
    PowerSourceTest() : StandInTest("kvl-source-") {}
};

struct SourceCase {
    const char* label;
    const char* text;  // of the control file; null: none named
    PowerSource want;
};

class ControlFile : public PowerSourceTest, public ::testing::WithParamInterface<SourceCase> {};

TEST_P(ControlFile, IsReadThroughTheBatteryState) {
    const SourceCase& c = GetParam();
    if (c.text != nullptr) UseSource(c.text);
    win32::PowerSource source;
    EXPECT_EQ(source.Read(), c.want);
    EXPECT_EQ(source.Read(), c.want) << "asked again";
}

INSTANTIATE_TEST_SUITE_P(Cases, ControlFile,
                         ::testing::Values(SourceCase{"no_file", nullptr, {false, false}},
                                           SourceCase{"mains_without_a_battery", "none", {false, false}},
                                           SourceCase{"mains_with_a_battery", "mains", {true, false}},
                                           SourceCase{"battery", "battery", {true, true}},
                                           // A UPS bridges an outage: no battery to keep settings for.
                                           SourceCase{"a_ups_on_the_mains", "ups", {false, false}},
                                           SourceCase{
                                               "a_ups_carrying_the_machine", "ups-battery", {false, false}}),
                         CaseLabel());

// The port reads the source again at every question: a change shows at once.
TEST_F(PowerSourceTest, ASecondReadingSeesTheChange) {
    UseSource("mains");
    win32::PowerSource source;
    EXPECT_EQ(source.Read(), (PowerSource{true, false}));
    UseSource("battery");
    EXPECT_EQ(source.Read(), (PowerSource{true, true}));
}

// The stand-in for GetSystemPowerStatus: what it fills in and whether it
// says it succeeded, and how often it was asked.
SYSTEM_POWER_STATUS gStatus{};
BOOL gStatusAnswers = TRUE;
int gStatusCalls = 0;

BOOL WINAPI StatusOfTheTest(LPSYSTEM_POWER_STATUS status) {
    ++gStatusCalls;
    *status = gStatus;
    return gStatusAnswers;
}

struct FallbackCase {
    const char* label;
    bool batteryStateMissing;  // else it is there and fails (a control file it cannot read)
    BYTE acLineStatus, batteryFlag;
    BOOL answers;
    PowerSource want;
};

class PowerStatus : public PowerSourceTest, public ::testing::WithParamInterface<FallbackCase> {};

// ACLineStatus: 0 offline, 1 online, 255 unknown. BatteryFlag: 1 high, 2
// low, 4 critical, 8 charging, 128 no system battery, 255 unknown; 0 is a
// battery between low and high.
TEST_P(PowerStatus, ServesWhereTheBatteryStateFailsOrIsMissing) {
    const FallbackCase& c = GetParam();
    UseSource("not a source");  // the stand-in's battery state fails
    const auto batteryState =
        c.batteryStateMissing ? nullptr : KVL_LOOKUP(win32::PowerLibrary(), CallNtPowerInformation);
    ASSERT_TRUE(c.batteryStateMissing || batteryState != nullptr);
    gStatus = SYSTEM_POWER_STATUS{};
    gStatus.ACLineStatus = c.acLineStatus;
    gStatus.BatteryFlag = c.batteryFlag;
    gStatusAnswers = c.answers;
    gStatusCalls = 0;
    win32::PowerSource source(batteryState, &StatusOfTheTest);
    EXPECT_EQ(source.Read(), c.want);
    EXPECT_EQ(gStatusCalls, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PowerStatus,
    ::testing::Values(FallbackCase{"offline_on_a_high_battery", true, 0, 1, TRUE, {true, true}},
                      FallbackCase{"offline_between_low_and_high", true, 0, 0, TRUE, {true, true}},
                      FallbackCase{"online_charging", false, 1, 8 | 1, TRUE, {true, false}},
                      FallbackCase{"line_unknown_battery_low", false, 255, 2, TRUE, {true, false}},
                      FallbackCase{"offline_without_a_battery", false, 0, 128, TRUE, {false, false}},
                      FallbackCase{"offline_battery_unknown", false, 0, 255, TRUE, {false, false}},
                      // What a failed call leaves behind is no answer.
                      FallbackCase{"refused", true, 0, 1, FALSE, {false, false}}),
    CaseLabel());

// Once the battery state answers, nothing else is asked.
TEST_F(PowerSourceTest, TheBatteryStateIsAskedFirst) {
    UseSource("battery");
    gStatus = SYSTEM_POWER_STATUS{};
    gStatus.ACLineStatus = 1;
    gStatus.BatteryFlag = 128;
    gStatusAnswers = TRUE;
    gStatusCalls = 0;
    win32::PowerSource source(KVL_LOOKUP(win32::PowerLibrary(), CallNtPowerInformation), &StatusOfTheTest);
    EXPECT_EQ(source.Read(), (PowerSource{true, true}));
    EXPECT_EQ(gStatusCalls, 0);
}

// A machine can report the mains gone with no battery (some virtual
// machines do); the control file has no word for it, so a battery state of
// the test's own says it.
LONG WINAPI OfflineWithoutABattery(POWER_INFORMATION_LEVEL level, PVOID, ULONG, PVOID output, ULONG size) {
    if (level != SystemBatteryState || size < sizeof(SYSTEM_BATTERY_STATE))
        return static_cast<LONG>(0xC0000001);
    SYSTEM_BATTERY_STATE state{};
    state.AcOnLine = FALSE;
    state.BatteryPresent = FALSE;
    *static_cast<SYSTEM_BATTERY_STATE*>(output) = state;
    return 0;
}

TEST_F(PowerSourceTest, WithoutABatteryTheMachineIsNotOnBatteryWhateverTheMainsSays) {
    gStatusCalls = 0;
    win32::PowerSource source(&OfflineWithoutABattery, &StatusOfTheTest);
    EXPECT_EQ(source.Read(), (PowerSource{false, false}));
    EXPECT_EQ(gStatusCalls, 0);
}

}  // namespace
}  // namespace test
}  // namespace kvl
