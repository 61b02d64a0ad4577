/*
 * Drives the scheme catalogue over an in-memory power system, from listing the installed plans to
 * activating what was chosen. `BuildCatalogue` enumerates the plans, adds the power modes where
 * the system has them, fills both boxes and selects the entries that match the settings. Picking
 * from a box then writes the identifier back to the settings, and `Activate` turns an identifier
 * into platform calls. What was found while building decides how activation judges a plan, so the
 * tests set up the system first, build next and activate last.
 */
#include <gtest/gtest.h>

#include <string>

#include "KorvaluneUnit.h"
#include "MemoryPorts.h"
#include "SchemeIds.h"
#include "platform/PowerModes.h"
#include "schemes/SchemeCatalogue.h"
#include "settings/SettingsStore.h"

namespace kvl::test {
namespace {

constexpr Guid kHighPerf = kHighPerformance;
constexpr Guid kNoSubgroup = ParseGuid("{fea3413e-7e05-4911-9a71-700331f1c294}");

// Connects the boxes to the catalogue's handlers and counts the calls, so a test can tell a user's
// choice from a selection made by code. The order of the members matters: `modes` refers to
// `power`, and the two lists refer to the two boxes, so those must exist first.
struct Catalogue {
    Catalogue() {
        low.OnChange = [this] {
            ++lowChanges;
            catalogue.ComboBoxLowChange(lowList, settings, run);
        };
        high.OnChange = [this] {
            ++highChanges;
            catalogue.ComboBoxHighChange(highList, settings, run);
        };
    }
    // The identifiers go into the settings before the build, because the build selects the entries
    // by comparing with them. Passing the schemes as stored keeps the first-run replacement out of
    // these tests.
    void Build(const Guid& lowScheme, const Guid& highScheme) {
        settings.LowScheme = lowScheme;
        settings.HighScheme = highScheme;
        catalogue.BuildCatalogue(power, modes, codePage, lowList, highList, settings, /*schemesStored=*/true);
    }
    MemoryPowerSchemes power;
    MemoryPowerModes modes{power};
    MemoryAnsiCodePage codePage;
    ComboBox low{"Select scheme"}, high{"Select scheme"};
    SchemeBox lowList{low}, highList{high};
    Settings settings;
    RunState run;
    SchemeCatalogue catalogue;
    int lowChanges = 0, highChanges = 0;
};

TEST(SchemeCatalogue, StandardInstallationMarksSaverLowAndBalancedHigh) {
    Catalogue c;
    c.power.schemes = {{kBalanced, u"Balanced"}, {kHighPerf, u"High performance"}, {kSaver, u"Power saver"}};
    c.Build(kSaver, kBalanced);

    ASSERT_EQ(c.catalogue.SchemeCount, 3);
    // Both boxes hold the same list in the order of enumeration, so one index means the same
    // scheme in either box.
    for (ComboBox* box : {&c.low, &c.high}) {
        ASSERT_EQ(box->ItemCount(), 3);
        EXPECT_EQ(box->Item(0), "Balanced");
        EXPECT_EQ(box->Item(1), "High performance");
        EXPECT_EQ(box->Item(2), "Power saver");
    }
    EXPECT_EQ(c.low.ItemIndex(), 2);
    EXPECT_EQ(c.low.Text(), "Power saver");
    EXPECT_EQ(c.high.ItemIndex(), 0);
    EXPECT_EQ(c.lowChanges + c.highChanges, 0) << "selecting from code runs no handler";
    EXPECT_FALSE(c.run.FModified);

    // One enumeration per scheme plus the one that ends the list, each with a fresh size of 16.
    ASSERT_EQ(c.power.enumerateCalls.size(), 4u);
    for (std::uint32_t i = 0; i < 4; ++i) {
        // The size is both input and output for the platform, so it must be set again before each
        // call. The index runs from 0 to 3, and the call with 3 is the one that finds no more
        // schemes.
        const auto& call = c.power.enumerateCalls[i];
        EXPECT_EQ(call.index, i);
        EXPECT_EQ(call.accessFlags, 16u);
        EXPECT_EQ(call.bufferSize, 16u);
        EXPECT_TRUE(call.nullScheme && call.nullSubgroup);
    }
    // The call that ended the list yields no scheme, so only three names are read. 512 bytes are
    // room for 256 UTF-16 units.
    ASSERT_EQ(c.power.nameCalls.size(), 3u);
    for (const auto& call : c.power.nameCalls) {
        EXPECT_TRUE(call.subgroup == kNoSubgroup);
        EXPECT_EQ(call.bufferSize, 512u);
        EXPECT_TRUE(call.nullSetting);
    }
    EXPECT_TRUE(c.power.nameCalls[2].scheme == kSaver);
}

TEST(SchemeCatalogue, ListsAtMostThirtyTwoSchemes) {
    Catalogue c;
    // Forty plans are offered, eight more than the table holds. Numbering them from 1 puts plan 32
    // at index 31, the last entry, and makes plan 33 the first one left out.
    for (std::uint32_t i = 0; i < 40; ++i)
        c.power.schemes.push_back({Numbered(i + 1), u"S" + std::u16string(1, u'A' + i % 26)});
    c.Build(Numbered(32), Numbered(33));
    EXPECT_EQ(c.catalogue.SchemeCount, 32);
    EXPECT_EQ(c.low.ItemCount(), 32);
    // Three plans needed four calls, but a full table ends the loop without the extra one. The
    // catalogue then has not seen the end of the list.
    EXPECT_EQ(c.power.enumerateCalls.size(), 32u) << "no call past the table";
    EXPECT_EQ(c.low.ItemIndex(), 31);
    EXPECT_EQ(c.high.ItemIndex(), -1) << "scheme 33 is not selectable";
    EXPECT_EQ(c.high.Text(), "Select scheme");
}

// With nothing to list, the boxes keep their prompt text. The subgroup identifier is set all the
// same, so it does not depend on finding a scheme.
TEST(SchemeCatalogue, NoSchemesLeavesBothBoxesEmpty) {
    Catalogue c;
    c.Build(kSaver, kBalanced);
    EXPECT_EQ(c.catalogue.SchemeCount, 0);
    for (ComboBox* box : {&c.low, &c.high}) {
        EXPECT_EQ(box->ItemCount(), 0);
        EXPECT_EQ(box->ItemIndex(), -1);
        EXPECT_EQ(box->Text(), "Select scheme");
    }
    EXPECT_TRUE(c.catalogue.NoSubgroupGuid == kNoSubgroup);
}

TEST(SchemeCatalogue, NamesAreBoundedAndConvertedToTheCodePage) {
    Catalogue c;
    const std::u16string full(256, u'x');  // fills the 512-byte buffer with no room for a NUL
    // Each entry tries one limit of the conversion: a name without a terminator must stop at the
    // end of the buffer, characters outside the code page become one question mark each, a failed
    // read must not show the text of the scheme before it, and what follows an embedded NUL is
    // dropped.
    c.power.schemes = {{Numbered(1), full},
                       {Numbered(2), u"Caf\u00e9 \u0416\u4e2d"},
                       {Numbered(3), u"lost", /*nameFails=*/true},
                       {Numbered(4), std::u16string(u"ab\0cd", 5)}};
    c.Build(Guid{}, Guid{});
    ASSERT_EQ(c.low.ItemCount(), 4);
    EXPECT_EQ(c.low.Item(0), std::string(256, 'x'));
    EXPECT_EQ(c.low.Item(1), "Caf\xe9 ??");
    EXPECT_EQ(c.low.Item(2), "") << "a failed read leaves the fresh buffer empty";
    EXPECT_EQ(c.low.Item(3), "ab") << "a name ends at its first NUL";
    // The high box gets the same converted text, not a conversion of its own with another result.
    EXPECT_EQ(c.high.Item(1), c.low.Item(1));
}

TEST(SchemeCatalogue, MarkingTestsBothBoxesAndTheLaterIndexWins) {
    Catalogue c;
    // The same identifier stands at index 0 and at index 2. Selecting does not stop at the first
    // match, so both boxes end at 2, and the two may show the same scheme.
    c.power.schemes = {{kSaver, u"A"}, {kBalanced, u"B"}, {kSaver, u"C"}};
    c.Build(kSaver, kSaver);
    EXPECT_EQ(c.low.ItemIndex(), 2);
    EXPECT_EQ(c.high.ItemIndex(), 2);

    Catalogue missing;
    // An identifier that matches no entry leaves the box on its prompt and the setting untouched.
    // Writing the empty selection back would lose what was stored.
    missing.power.schemes = {{kBalanced, u"B"}};
    missing.Build(Guid{}, kBalanced);  // an existing key without "lowscheme"
    EXPECT_EQ(missing.low.ItemIndex(), -1);
    EXPECT_EQ(missing.low.Text(), "Select scheme");
    EXPECT_TRUE(missing.settings.LowScheme == Guid{}) << "the stored identifier is kept";
}

TEST(SchemeCatalogue, ChoosingAndTypingInABox) {
    Catalogue c;
    c.power.schemes = {{kSaver, u"Power saver"}, {kBalanced, u"Balanced"}, {kHighPerf, u"High performance"}};
    c.Build(kSaver, kBalanced);

    // A pick does two things: it stores the identifier at that index and marks the settings as
    // modified.
    c.high.UserPicked(2);
    EXPECT_TRUE(c.settings.HighScheme == kHighPerf);
    EXPECT_TRUE(c.run.FModified);
    EXPECT_EQ(c.highChanges, 1);

    // The flag is cleared first, so that the next check sees the effect of typing alone.
    c.run.FModified = false;
    c.low.UserTyped("Power sav");  // no item selected any more
    EXPECT_EQ(c.lowChanges, 1);
    EXPECT_TRUE(c.settings.LowScheme == kSaver) << "typing keeps the scheme";
    EXPECT_TRUE(c.run.FModified);

    // Index 7 is beyond the three entries. The handler must check the range before it reads the
    // table, and the earlier scheme stays.
    c.low.UserPicked(7);  // beyond the list
    EXPECT_TRUE(c.settings.LowScheme == kSaver);
    c.low.UserPicked(1);
    EXPECT_TRUE(c.settings.LowScheme == kBalanced);
}

// ---- power modes -----------------------------------------------------------

const char* const kModeNames[] = {"Power mode: Best power efficiency", "Power mode: Balanced",
                                  "Power mode: Best performance"};

// The same settings are built with and without modes. With them, the three modes follow the two
// plans, so best performance is entry 2 + 2 = 4 and balanced entry 2 + 1 = 3. Without them,
// neither identifier is listed and both boxes stay on the prompt.
TEST(SchemeCatalogue, ModesFollowThePlansOnlyWhereTheSystemHasThem) {
    for (const bool supported : {false, true}) {
        SCOPED_TRACE(supported ? "with modes" : "without modes");
        Catalogue c;
        c.modes.supported = supported;
        c.power.schemes = {{kBalanced, u"Balanced"}, {kHighPerf, u"High performance"}};
        c.Build(kModeBestPerformance, Guid{});
        const int items = supported ? 5 : 2;
        // `SchemeCount` is the number of plans alone, while `ItemCount` adds the modes. Code that
        // takes one for the other would be wrong by three where modes exist.
        EXPECT_EQ(c.catalogue.SchemeCount, 2) << "the modes are not installed plans";
        EXPECT_EQ(c.catalogue.ItemCount(), items);
        for (ComboBox* box : {&c.low, &c.high}) {
            ASSERT_EQ(box->ItemCount(), items);
            EXPECT_EQ(box->Item(0), "Balanced");
            EXPECT_EQ(box->Item(1), "High performance");
            for (int i = 2; i < items; ++i) EXPECT_EQ(box->Item(i), kModeNames[i - 2]);
        }
        // A zero identifier is the balanced mode where there are modes, and nothing listed elsewhere.
        EXPECT_EQ(c.low.ItemIndex(), supported ? 4 : -1);
        EXPECT_EQ(c.high.ItemIndex(), supported ? 3 : -1);
        EXPECT_EQ(c.high.Text(), supported ? "Power mode: Balanced" : "Select scheme");
        EXPECT_TRUE(c.settings.LowScheme == kModeBestPerformance) << "a stored identifier is kept either way";
    }
}

// The limit of 32 applies to the plans, and the modes have room of their own after it. The boxes
// hold 32 + 3 = 35 entries, with the modes at 32 to 34.
TEST(SchemeCatalogue, TheModesComeAfterThirtyTwoPlansAndAreChosenByTheirIdentifiers) {
    Catalogue c;
    c.modes.supported = true;
    for (std::uint32_t i = 0; i < 40; ++i) c.power.schemes.push_back({Numbered(i + 1), u"S"});
    c.Build(kSaver, kBalanced);
    EXPECT_EQ(c.catalogue.SchemeCount, 32);
    ASSERT_EQ(c.low.ItemCount(), 35);
    EXPECT_EQ(c.low.Item(32), kModeNames[0]);
    EXPECT_EQ(c.low.Item(34), kModeNames[2]);
    EXPECT_FALSE(c.catalogue.ListComplete) << "a 33rd plan may exist";

    const Guid want[] = {kModeBestEfficiency, kModeBalanced, kModeBestPerformance};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(kModeNames[i]);
        // An identifier that is neither a plan nor a mode here is put back before each pick, so a
        // pick that did nothing could not pass on the value left by the previous one.
        c.settings.HighScheme = Numbered(99);
        c.high.UserPicked(32 + i);
        EXPECT_TRUE(c.settings.HighScheme == want[i]);
        EXPECT_TRUE(c.catalogue.IsPowerMode(want[i]));
    }
    // Entries end at 34, so 35 is the first index that must be refused.
    c.low.UserPicked(35);  // beyond the modes
    EXPECT_TRUE(c.settings.LowScheme == kSaver);
}

// `low` and `high` are the settings going into the build and the `want` pair is what must be there
// after it. The three flags are the conditions for the replacement.
struct FirstRunRow {
    const char* label;
    bool modes, saverInstalled, stored;
    Guid low, high;  // before the catalogue
    Guid wantLow, wantHigh;
};

// The built-in low scheme names Power saver, which Modern Standby machines
// lack; only a first run there takes two modes instead.
TEST(SchemeCatalogue, AFirstRunOnAMachineWithModesButNoPowerSaverTakesTwoModes) {
    // Both settings change only when modes exist, Power saver is missing and nothing was stored.
    // The first two rows meet all three conditions; each of the others fails at least one and must
    // keep its identifiers, even zero ones.
    const FirstRunRow rows[] = {
        {"only_balanced_and_modes", true, false, false, kSaver, kBalanced, kModeBestEfficiency,
         kModeBalanced},
        {"key_without_scheme_values", true, false, false, Guid{}, Guid{}, kModeBestEfficiency, kModeBalanced},
        {"power_saver_installed", true, true, false, kSaver, kBalanced, kSaver, kBalanced},
        {"no_modes", false, false, false, kSaver, kBalanced, kSaver, kBalanced},
        {"no_modes_key_without_scheme_values", false, false, false, Guid{}, Guid{}, Guid{}, Guid{}},
        {"schemes_stored", true, false, true, kHighPerf, kSaver, kHighPerf, kSaver},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        Catalogue c;
        c.modes.supported = r.modes;
        c.power.schemes = {{kBalanced, u"Balanced"}, {kHighPerf, u"High performance"}};
        if (r.saverInstalled) c.power.schemes.push_back({kSaver, u"Power saver"});
        c.settings.LowScheme = r.low;
        c.settings.HighScheme = r.high;
        // The build is called directly because `Build` passes the schemes as stored, which would
        // rule out the replacement.
        c.catalogue.BuildCatalogue(c.power, c.modes, c.codePage, c.lowList, c.highList, c.settings, r.stored);
        EXPECT_TRUE(c.settings.LowScheme == r.wantLow);
        EXPECT_TRUE(c.settings.HighScheme == r.wantHigh);
        // The boxes show what the controller will activate: the listed entry
        // of its scheme, and nothing when the scheme is not listed.
        const int listed = c.catalogue.SchemeCount + c.catalogue.ModeCount;
        // The expected entry is looked up in the table instead of being written into the rows. In
        // the first row the two plans take 0 and 1, so the two modes are expected at 2 and 3. The
        // search stays within the listed entries, so a zero identifier cannot match an unused
        // place in the table.
        for (auto [box, scheme] : {std::pair{&c.low, r.wantLow}, std::pair{&c.high, r.wantHigh}}) {
            int entry = -1;
            for (int i = listed - 1; i >= 0; --i)
                if (c.catalogue.SchemeGuids[i] == scheme) entry = i;
            EXPECT_EQ(box->ItemIndex(), entry);
        }
        // Only where the replacement took place are the texts fixed, so they are checked for those
        // rows alone.
        if (r.modes && !r.saverInstalled && !r.stored) {
            EXPECT_EQ(c.low.Text(), kModeNames[0]);
            EXPECT_EQ(c.high.Text(), kModeNames[1]);
        }
    }
}

// One row gives the state of the system, the results it will return and the calls expected in
// answer. `plansActivated` and `modesSet` list the attempts, so a refused call appears there too,
// and `activated` is the overall result.
struct ActivationRow {
    const char* label;
    bool modes;
    Guid scheme;
    Guid activePlan;
    std::uint32_t activeResult;    // of the active plan's query
    std::uint32_t activateResult;  // of every plan activation
    std::uint32_t setResult;       // of the mode set
    std::vector<Guid> plansActivated;
    std::vector<Guid> modesSet;  // each set on top of the plan active before, or of Balanced when activated
    bool activated;
    std::vector<MemoryPowerModes::Personality> personalities = {};  // none readable unless listed
    bool balancedInstalled = true;
};

const Guid kOther = ParseGuid("{0000d00d-0000-0000-0000-000000000000}");       // installed nowhere
const Guid kVendorPlan = ParseGuid("{0000beef-0000-0000-0000-000000000000}");  // installed on the machine

// The three numbers after the active plan are the results of its query, of a plan activation and
// of the mode set, with 0 for success. When Balanced is refused with 5, the mode is not tried at
// all. When the mode is refused with 87, Balanced was active already, so no plan is activated. A
// failed query counts as an unknown plan, and Balanced is activated even though it was active.
const ActivationRow kActivationRows[] = {
    // Plans, as always.
    {"plan", false, kHighPerf, kBalanced, 0, 0, 0, {kHighPerf}, {}, true},
    {"plan_with_modes", true, kHighPerf, kBalanced, 0, 0, 0, {kHighPerf}, {}, true},
    {"plan_refused", false, kHighPerf, kBalanced, 0, 5, 0, {kHighPerf}, {}, false},
    {"plan_not_installed", false, kOther, kBalanced, 0, 0, 0, {kOther}, {}, false},
    {"zero_without_modes_is_a_plan", false, Guid{}, kBalanced, 0, 0, 0, {Guid{}}, {}, false},
    // Modes, on top of Balanced.
    {"mode_on_balanced", true, kModeBestEfficiency, kBalanced, 0, 0, 0, {}, {kModeBestEfficiency}, true},
    {"mode_on_another_plan",
     true,
     kModeBestPerformance,
     kHighPerf,
     0,
     0,
     0,
     {kBalanced},
     {kModeBestPerformance},
     true},
    {"zero_is_the_balanced_mode", true, Guid{}, kHighPerf, 0, 0, 0, {kBalanced}, {kModeBalanced}, true},
    {"active_plan_unknown",
     true,
     kModeBestEfficiency,
     kBalanced,
     31,
     0,
     0,
     {kBalanced},
     {kModeBestEfficiency},
     true},
    {"balanced_refused", true, kModeBestEfficiency, kHighPerf, 0, 5, 0, {kBalanced}, {}, false},
    {"mode_refused", true, kModeBestEfficiency, kBalanced, 0, 0, 87, {}, {kModeBestEfficiency}, false},
    // A vendor's plan made from Balanced keeps the modes; one made from
    // another plan, or one whose personality cannot be read, does not.
    {"vendor_plan_of_balanced",
     true,
     kModeBestPerformance,
     kVendorPlan,
     0,
     0,
     0,
     {},
     {kModeBestPerformance},
     true,
     {{kVendorPlan, kBalanced}}},
    {"vendor_plan_of_power_saver",
     true,
     kModeBestPerformance,
     kVendorPlan,
     0,
     0,
     0,
     {kBalanced},
     {kModeBestPerformance},
     true,
     {{kVendorPlan, kSaver}}},
    {"vendor_plan_personality_unreadable",
     true,
     kModeBestPerformance,
     kVendorPlan,
     0,
     0,
     0,
     {kBalanced},
     {kModeBestPerformance},
     true},
    {"personality_of_another_plan_is_not_asked",
     true,
     kModeBestPerformance,
     kHighPerf,
     0,
     0,
     0,
     {kBalanced},
     {kModeBestPerformance},
     true,
     {{kVendorPlan, kBalanced}}},
    // Needed and missing: nothing to put the mode on, and nothing is asked.
    {"balanced_needed_but_not_installed",
     true,
     kModeBestEfficiency,
     kVendorPlan,
     0,
     0,
     0,
     {},
     {},
     false,
     {{kVendorPlan, kSaver}},
     false},
    {"balanced_not_needed_nor_installed",
     true,
     kModeBestEfficiency,
     kVendorPlan,
     0,
     0,
     0,
     {},
     {kModeBestEfficiency},
     true,
     {{kVendorPlan, kBalanced}},
     false},
};

TEST(SchemeCatalogue, ActivationPutsAModeOnTopOfBalancedAndReportsWhatFailed) {
    for (const auto& r : kActivationRows) {
        SCOPED_TRACE(r.label);
        Catalogue c;
        // Support for modes is set before the build, since that is when the modes are listed; the
        // results for activation are set after it, so they cannot affect the listing.
        c.modes.supported = r.modes;
        c.power.schemes = {{kVendorPlan, u"Vendor"}, {kHighPerf, u"High performance"}};
        if (r.balancedInstalled) c.power.schemes.push_back({kBalanced, u"Balanced"});
        c.Build(kSaver, kBalanced);
        // A plan counts as not installed only against a complete list, and the rows with a missing
        // plan rely on that.
        ASSERT_TRUE(c.catalogue.ListComplete);
        c.power.active = r.activePlan;
        c.modes.personalities = r.personalities;
        c.modes.activeResult = r.activeResult;
        c.power.activateResult = r.activateResult;
        c.modes.setResult = r.setResult;

        // For a plan that is not installed, the platform is still asked and answers with success
        // here. The catalogue must nevertheless return false, because the identifier is not in its
        // list.
        EXPECT_EQ(c.catalogue.Activate(c.power, c.modes, r.scheme), r.activated);
        EXPECT_EQ(c.power.activated, r.plansActivated);
        // The sizes must agree before the loop indexes both lists, so a difference ends the test
        // here.
        ASSERT_EQ(c.modes.set.size(), r.modesSet.size());
        for (std::size_t i = 0; i < r.modesSet.size(); ++i) {
            EXPECT_TRUE(c.modes.set[i].mode == r.modesSet[i]);
            // A mode takes effect on the plan that is active when it is set, so the order of the
            // two calls is part of the result. If a plan was activated, it must be Balanced and
            // must come first; otherwise the mode goes on the plan that was active before.
            const Guid expectedPlan = r.plansActivated.empty() ? r.activePlan : kBalanced;
            EXPECT_TRUE(c.modes.set[i].plan == expectedPlan)
                << "a mode set while another plan is active does nothing";
        }
        if (!r.modes)
            EXPECT_EQ(c.modes.activeQueries, 0) << "a system without modes is asked nothing of them";
    }
}

// An incomplete list cannot tell that a plan is missing, and some platforms
// accept any identifier: then the platform's answer alone counts.
TEST(SchemeCatalogue, APlanCountsAsMissingOnlyWhenTheListIsComplete) {
    // The first enumeration call fails with an error other than the normal end of the list, while
    // activation accepts any identifier. The catalogue must not take this for a complete list
    // without plans, or it would report each activation as failed.
    struct FailingEnumeration final : IPowerSchemes {
        std::uint32_t Enumerate(const Guid*, const Guid*, std::uint32_t, std::uint32_t, std::uint8_t*,
                                std::uint32_t*) override {
            return 120;  // ERROR_CALL_NOT_IMPLEMENTED
        }
        std::uint32_t ReadFriendlyName(const Guid*, const Guid*, const Guid*, std::uint8_t*,
                                       std::uint32_t*) override {
            return 120;
        }
        std::uint32_t SetActiveScheme(const Guid*) override { return 0; }
    } failing;
    Catalogue c;
    // `Build` would use the fixture's own power system, so the failing one is passed in directly.
    c.catalogue.BuildCatalogue(failing, c.modes, c.codePage, c.lowList, c.highList, c.settings, true);
    EXPECT_FALSE(c.catalogue.ListComplete);
    EXPECT_TRUE(c.catalogue.Activate(failing, c.modes, kOther));

    Catalogue full;
    // Exactly 32 plans fill the table. The catalogue stops there without a call that reports the
    // end, so it cannot know that there is no further plan, and the list counts as incomplete
    // although nothing was left out.
    for (std::uint32_t i = 0; i < 32; ++i) full.power.schemes.push_back({Numbered(i + 1), u"S"});
    full.Build(kSaver, kBalanced);
    EXPECT_TRUE(full.catalogue.Activate(full.power, full.modes, kOther)) << "it may be the 33rd";
}

}  // namespace
}  // namespace kvl::test
