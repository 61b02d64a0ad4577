// PowerModes against the stand-in powrprof.dll (see PowerSchemesTest.cpp):
// the functions are found by the program's own run-time lookup in the loaded
// library, and called through its declarations. The stand-in exports every
// power mode function; KVL_POWRPROF_MODES says which of them answer, as the
// system's version would, and KVL_POWRPROF_MODE_LOG records each call with
// its identifier and the plan active at the time.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "CaseLabel.h"
#include "KorvaluneUnit.h"
#include "SchemeIds.h"
#include "Win32TestSupport.h"
#include "controls/ComboBox.h"
#include "platform/PowerModes.h"
#include "platform/win32/Win32SystemPorts.h"
#include "schemes/SchemeCatalogue.h"

namespace kvl::test {
namespace {

struct ModeCall {
    std::string mode, function, plan;
};

class PowerModesTest : public StandInTest {
protected:
    PowerModesTest() : StandInTest("kvl-modes-") {}
    void SetUp() override {
        StandInTest::SetUp();
        modeLog_ = ScratchFile("modes.log");
        ::SetEnvironmentVariableA("KVL_POWRPROF_MODE_LOG", modeLog_.c_str());
    }

    // The set calls of the mode log; the queries the lookup makes are left out.
    std::vector<ModeCall> ModeSets() const {
        std::vector<ModeCall> calls;
        std::istringstream lines(ReadWholeFile(modeLog_));
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            ModeCall c;
            unsigned long long ticks = 0;
            fields >> c.mode >> ticks >> c.function >> c.plan;
            EXPECT_FALSE(fields.fail()) << "not \"{mode} ticks Function {plan}\": " << line;
            if (c.function.rfind("PowerSet", 0) == 0) calls.push_back(c);
        }
        return calls;
    }
    std::vector<std::string> PlansActivated() const {
        std::vector<std::string> plans;
        std::istringstream lines(ReadWholeFile(log_));
        std::string guid;
        unsigned long long ticks = 0;
        while (lines >> guid >> ticks) plans.push_back(guid);
        return plans;
    }

    std::string modeLog_;
};

struct FunctionsCase {
    const char* label;
    const char* modes;  // KVL_POWRPROF_MODES; null: unset
    win32::PowerModes::Functions functions;
    std::vector<const char*> setFunctions;  // what one SetMode calls, in order
};

class PowerModeFunctions : public PowerModesTest, public ::testing::WithParamInterface<FunctionsCase> {};

TEST_P(PowerModeFunctions, TheLookupPrefersTheDocumentedSetAndPassesTheIdentifierIntact) {
    const FunctionsCase& c = GetParam();
    ::SetEnvironmentVariableA("KVL_POWRPROF_MODES", c.modes);
    win32::PowerModes modes;
    EXPECT_EQ(modes.InUse(), c.functions);
    EXPECT_EQ(modes.Supported(), c.functions != win32::PowerModes::Functions::None);

    // Every field of the identifier differs from zero, so a by-value GUID
    // passed the wrong way would arrive as another one.
    for (const Guid& mode : {kModeBestPerformance, kModeBestEfficiency, kModeBalanced}) {
        SCOPED_TRACE(GuidText(mode));
        ::DeleteFileA(modeLog_.c_str());
        const bool supported = c.functions != win32::PowerModes::Functions::None;
        EXPECT_EQ(modes.SetMode(mode), supported ? 0u : 120u);
        const std::vector<ModeCall> sets = ModeSets();
        ASSERT_EQ(sets.size(), c.setFunctions.size());
        for (std::size_t i = 0; i < sets.size(); ++i) {
            EXPECT_EQ(sets[i].function, c.setFunctions[i]);
            EXPECT_EQ(sets[i].mode, GuidText(mode));
        }
    }
    if (c.functions != win32::PowerModes::Functions::None) {
        // A refusal comes back as the library gave it: the stand-in refuses a plan.
        using SetFn = DWORD(WINAPI*)(const ::GUID*);
        const auto direct = reinterpret_cast<SetFn>(reinterpret_cast<void*>(
            ::GetProcAddress(::GetModuleHandleA("powrprof.dll"), c.setFunctions.front())));
        ASSERT_NE(direct, nullptr);
        const DWORD refused = direct(reinterpret_cast<const ::GUID*>(&kSaver));
        EXPECT_NE(refused, 0u);
        EXPECT_EQ(modes.SetMode(kSaver), refused);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PowerModeFunctions,
    ::testing::Values(
        FunctionsCase{"absent", nullptr, win32::PowerModes::Functions::None, {}},
        FunctionsCase{"absent_by_name", "absent", win32::PowerModes::Functions::None, {}},
        FunctionsCase{"documented",
                      "documented",
                      win32::PowerModes::Functions::UserConfigured,
                      {"PowerSetUserConfiguredACPowerMode", "PowerSetUserConfiguredDCPowerMode"}},
        FunctionsCase{
            "older", "older", win32::PowerModes::Functions::Overlay, {"PowerSetActiveOverlayScheme"}}),
    CaseLabel());

TEST_F(PowerModesTest, TheActivePlanIsTheStartingOneUntilAPlanIsActivated) {
    ::SetEnvironmentVariableA("KVL_POWRPROF_MODES", "documented");
    ::SetEnvironmentVariableA("KVL_POWRPROF_ACTIVE", GuidText(kHighPerformance).c_str());
    win32::PowerModes modes;
    win32::PowerSchemes power;
    Guid active{};
    ASSERT_EQ(modes.GetActiveScheme(active), 0u);
    EXPECT_EQ(GuidText(active), GuidText(kHighPerformance));
    ASSERT_EQ(power.SetActiveScheme(&kSaver), 0u);
    ASSERT_EQ(modes.GetActiveScheme(active), 0u);
    EXPECT_EQ(GuidText(active), GuidText(kSaver));
}

struct CatalogueModesCase {
    const char* label;
    const char* modes;
    std::size_t items;
    std::vector<std::string> plansActivated;  // by Activate(best efficiency) from High performance
    std::size_t modeSets;
    bool activated;
};

class CatalogueOverPowerModes : public PowerModesTest,
                                public ::testing::WithParamInterface<CatalogueModesCase> {};

TEST_P(CatalogueOverPowerModes, ListsTheModesAfterThePlansAndSetsThemOnTopOfBalanced) {
    const CatalogueModesCase& c = GetParam();
    ::SetEnvironmentVariableA("KVL_POWRPROF_MODES", c.modes);
    ::SetEnvironmentVariableA("KVL_POWRPROF_ACTIVE", GuidText(kHighPerformance).c_str());
    win32::PowerSchemes power;
    win32::PowerModes modes;
    win32::AnsiCodePage codePage;
    ComboBox low{"Select scheme"}, high{"Select scheme"};
    SchemeBox lowList(low), highList(high);
    SchemeCatalogue catalogue;
    Settings settings;
    settings.LowScheme = kModeBestEfficiency;
    settings.HighScheme = kBalanced;
    catalogue.BuildCatalogue(power, modes, codePage, lowList, highList, settings, true);
    ASSERT_EQ(low.ItemCount(), static_cast<int>(c.items));
    EXPECT_EQ(low.Item(2), "High performance");
    if (c.items > 3) {
        EXPECT_EQ(low.Item(3), "Power mode: Best power efficiency");
        EXPECT_EQ(low.ItemIndex(), 3);
    } else {
        EXPECT_EQ(low.ItemIndex(), -1);
    }

    EXPECT_EQ(catalogue.Activate(power, modes, settings.LowScheme), c.activated);
    EXPECT_EQ(PlansActivated(), c.plansActivated);
    const std::vector<ModeCall> sets = ModeSets();
    ASSERT_EQ(sets.size(), c.modeSets);
    for (const ModeCall& set : sets) {
        EXPECT_EQ(set.mode, GuidText(kModeBestEfficiency));
        EXPECT_EQ(set.plan, GuidText(kBalanced));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CatalogueOverPowerModes,
    ::testing::Values(
        // Without modes the identifier is an unknown plan, which the stand-in refuses.
        CatalogueModesCase{"absent", nullptr, 3, {"{961cc777-2547-4f9d-8174-7d86181b8a7a}"}, 0, false},
        CatalogueModesCase{
            "documented", "documented", 6, {"{381b4222-f694-41f0-9685-ff5bb260df2e}"}, 2, true},
        CatalogueModesCase{"older", "older", 6, {"{381b4222-f694-41f0-9685-ff5bb260df2e}"}, 1, true}),
    CaseLabel());

// A vendor's plan made from Balanced: the modes work on it as on Balanced.
const Guid kVendorPlan = ParseGuid("{0000beef-1234-5678-9abc-def012345678}");

struct PersonalityCase {
    const char* label;
    const char* line;         // the vendor plan's line of the scheme file
    std::uint32_t result;     // of ReadPersonality for the vendor plan
    const Guid* personality;  // what it reads, when it reads one
    bool balancedActivated;   // by a switch to a mode while the vendor plan is active
};

class VendorPlanPersonality : public PowerModesTest, public ::testing::WithParamInterface<PersonalityCase> {};

TEST_P(VendorPlanPersonality, AModeStaysOnAPlanOfBalancedsPersonality) {
    const PersonalityCase& c = GetParam();
    UseSchemes(
        "{a1841308-3541-4fab-bc81-f71556f20b4a} Power saver\n"
        "{381b4222-f694-41f0-9685-ff5bb260df2e} Balanced\n" +
        std::string(c.line) + "\n");
    ::SetEnvironmentVariableA("KVL_POWRPROF_MODES", "older");
    ::SetEnvironmentVariableA("KVL_POWRPROF_ACTIVE", GuidText(kVendorPlan).c_str());
    win32::PowerSchemes power;
    win32::PowerModes modes;
    ASSERT_TRUE(modes.Supported());

    Guid personality{};
    EXPECT_EQ(modes.ReadPersonality(kVendorPlan, personality), c.result);
    if (c.personality != nullptr) {
        EXPECT_EQ(GuidText(personality), GuidText(*c.personality));
    }
    ASSERT_EQ(modes.ReadPersonality(kSaver, personality), 0u) << "a standard plan is its own personality";
    EXPECT_EQ(GuidText(personality), GuidText(kSaver));

    win32::AnsiCodePage codePage;
    ComboBox low{"Select scheme"}, high{"Select scheme"};
    SchemeBox lowList(low), highList(high);
    SchemeCatalogue catalogue;
    Settings settings;
    catalogue.BuildCatalogue(power, modes, codePage, lowList, highList, settings, true);
    ASSERT_TRUE(catalogue.Activate(power, modes, kModeBestPerformance));
    const std::vector<std::string> balanced = {GuidText(kBalanced)};
    EXPECT_EQ(PlansActivated(), c.balancedActivated ? balanced : std::vector<std::string>{});
    const std::vector<ModeCall> sets = ModeSets();
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].mode, GuidText(kModeBestPerformance));
    EXPECT_EQ(sets[0].plan, GuidText(c.balancedActivated ? kBalanced : kVendorPlan));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VendorPlanPersonality,
    ::testing::Values(
        // As Windows keeps it: an index, 4 bytes.
        PersonalityCase{"index_of_balanced", "{0000beef-1234-5678-9abc-def012345678}+2 Vendor", 0, &kBalanced,
                        false},
        PersonalityCase{"index_of_power_saver", "{0000beef-1234-5678-9abc-def012345678}+0 Vendor", 0, &kSaver,
                        true},
        PersonalityCase{"index_of_high_performance", "{0000beef-1234-5678-9abc-def012345678}+1 Vendor", 0,
                        &kHighPerformance, true},
        PersonalityCase{"an_index_of_no_plan", "{0000beef-1234-5678-9abc-def012345678}+3 Vendor", 13, nullptr,
                        true},
        // The built-in plan's identifier, 16 bytes.
        PersonalityCase{
            "of_balanced",
            "{0000beef-1234-5678-9abc-def012345678}+{381b4222-f694-41f0-9685-ff5bb260df2e} Vendor", 0,
            &kBalanced, false},
        PersonalityCase{
            "of_high_performance",
            "{0000beef-1234-5678-9abc-def012345678}+{8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c} Vendor", 0,
            &kHighPerformance, true},
        PersonalityCase{"unreadable", "{0000beef-1234-5678-9abc-def012345678} Vendor", 2, nullptr, true}),
    CaseLabel());

TEST_F(PowerModesTest, APolicyThatSetsThePlanIsFoundByTheAccessCheck) {
    win32::PowerSchemes power;
    EXPECT_FALSE(power.SetByPolicy());
    ::SetEnvironmentVariableA("KVL_POWRPROF_POLICY", "sets-plan");
    EXPECT_TRUE(power.SetByPolicy());
    ::SetEnvironmentVariableA("KVL_POWRPROF_POLICY", "none");
    EXPECT_FALSE(power.SetByPolicy());
}

}  // namespace
}  // namespace kvl::test
