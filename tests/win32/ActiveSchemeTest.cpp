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
    std::string registration;
    {
        win32::ActiveSchemePort port(modes, source);
        const std::size_t before = ModeCalls().size();
        const ActiveScheme scheme = port.Read();
        EXPECT_TRUE(scheme.known);
        EXPECT_EQ(scheme.plan, kHigh);
        EXPECT_EQ(scheme.mode, c.wantMode);
        const std::vector<std::string> calls = ModeCalls();
        EXPECT_EQ(
            std::vector<std::string>(calls.begin() + static_cast<std::ptrdiff_t>(before), calls.end()),
            c.wantQuery != nullptr ? std::vector<std::string>{c.wantQuery} : std::vector<std::string>{});
        const std::vector<std::string> lines = SchemeLog();
        ASSERT_GE(lines.size(), 2u);
        ASSERT_EQ(lines[0].rfind("register ", 0), 0u);
        registration = lines[0].substr(9);
        EXPECT_EQ(lines[1], "deliver " + registration + " " + GuidText(kHigh));
    }
    EXPECT_EQ(SchemeLog().back(), "unregister " + registration) << "the port's registration outlived it";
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
