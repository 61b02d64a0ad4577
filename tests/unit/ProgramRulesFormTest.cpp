// The program rules in the running form: loaded with the settings, followed
// by the system's events, told in the notes and the history, edited in
// their dialog and saved as the other settings are.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FormRig.h"
#include "StoredRules.h"
#include "StoredSettings.h"
#include "settings/RuleStore.h"

namespace kvl::test {
namespace {

// 20 % and 75 %, a check a second and a hold of 3 s, Power saver and Balanced.
void PlantSettings(FormRig& rig) {
    rig.PlantIntegers(0, 20, 75, 1000, 3000);
    rig.registry.Set(kSettingsPath, "lowscheme", RegBinary, GuidBytes(kDefaultLowScheme));
    rig.registry.Set(kSettingsPath, "highscheme", RegBinary, GuidBytes(kDefaultHighScheme));
}

// `rfind` with position 0 can match only at the very start, so this is a prefix test. The added
// backslash keeps a key whose name merely begins with the same letters out of the count.
std::size_t WritesUnder(const MemoryRegistry& reg, const std::string& path) {
    std::size_t n = 0;
    for (const std::string& w : reg.writes) n += w.rfind(path + "\\", 0) == 0 ? 1 : 0;
    return n;
}

// The load stays at 5 % throughout, so the switch to the high side can only come from the rule. It
// comes right after a switch to the low side, which shows that a change of front does not wait for
// the hold to run out.
TEST(ProgramRulesForm, AProgramInFrontSwitchesAtOnceAndTheNotesAndHistoryNameIt) {
    FormRig rig;
    PlantSettings(rig);
    PlantRule(rig.registry, 1, StoredRule("blender.exe", SchemeSide::High, RuleWhen::InFront));
    TPowerCtrlForm& f = rig.Create();
    rig.Tick(5);  // the load puts the low side in force
    ASSERT_EQ(rig.power.activated, (std::vector<Guid>{kDefaultLowScheme}));

    rig.programs.BringToFront("blender.exe");
    EXPECT_EQ(rig.power.activated, (std::vector<Guid>{kDefaultLowScheme, kDefaultHighScheme})) << "at once";
    EXPECT_EQ(f.Labelhighselect.Caption(), "Active");
    rig.Tick(5);
    EXPECT_EQ(f.LabelCPU.Caption(), "Current CPU Load 5%\n(high for blender.exe)");
    EXPECT_NE(f.theTrayIcon.Hint().find("(high for blender.exe)"), std::string::npos) << f.theTrayIcon.Hint();
    // Cutting the first eight characters leaves out the part that differs from run to run.
    EXPECT_EQ(f.HistoryLines(1).front().substr(8), "  Balanced  blender.exe in front");

    // Losing the front program does not switch back by itself. Three more ticks leave the count at
    // 2, and the low side returns only within the two ticks after them, once the load is measured
    // again.
    rig.programs.BringToFront("bash");
    for (int i = 0; i < 3; ++i) rig.Tick(5);
    EXPECT_EQ(rig.power.activated.size(), 2u) << "the side holds for the minimum time";
    rig.Tick(5);  // a baseline
    rig.Tick(5);
    EXPECT_EQ(rig.power.activated.back(), kDefaultLowScheme) << "then the load decides";
    EXPECT_EQ(f.LabelCPU.Caption(), "Current CPU Load 5%");
}

TEST(ProgramRulesForm, WithoutRulesTheSystemIsAskedNothing) {
    FormRig rig;
    PlantSettings(rig);
    rig.Create();
    // The load alternates between 90 and 5, so the form has work to do on both sides while the
    // four counters must stay at zero. They only count up, which lets one sum stand for all four.
    for (int i = 0; i < 10; ++i) rig.Tick(i % 2 ? 5 : 90);
    rig.programs.BringToFront("blender.exe");
    EXPECT_EQ(rig.programs.follows + rig.programs.frontReads + rig.programs.lists + rig.programs.imagesRead,
              0);
}

TEST(ProgramRulesForm, ARunningRuleIsLookedForOnceACheck) {
    FormRig rig;
    PlantSettings(rig);
    PlantRule(rig.registry, 1, StoredRule("make", SchemeSide::High, RuleWhen::Running));
    TPowerCtrlForm& f = rig.Create();
    // Creating the form may already list the processes, so the count is taken afterwards and the
    // tick is measured against it.
    const int looks = rig.programs.lists;
    rig.Tick(5);
    EXPECT_EQ(rig.programs.lists, looks + 1);
    rig.programs.running[4242] = {"/usr/bin/make", "make"};
    rig.Tick(5);
    EXPECT_EQ(rig.power.activated.back(), kDefaultHighScheme);
    EXPECT_EQ(f.HistoryLines(1).front().substr(8), "  Balanced  make running");
    // The counter goes up when following ends as well as when it begins, so it is read after the
    // form is torn down: zero then means neither happened.
    f.FormDestroy();
    EXPECT_EQ(rig.programs.follows, 0) << "nothing was hooked for a running rule";
}

TEST(ProgramRulesForm, ABadStoredRuleIsShownAndTheRestApply) {
    FormRig rig;
    PlantSettings(rig);
    PlantFullRules(rig.registry);
    // Side 5 spoils the second of three rules. The first and third still load, and the message
    // names the value by its subkey.
    rig.registry.SetDword(kProgramsPath, "2 side", 5);
    TPowerCtrlForm& f = rig.Create();
    ASSERT_EQ(rig.host.boxes.size(), 1u);
    EXPECT_EQ(rig.host.boxes[0].text, "Invalid side for 'Programs\\2 side'");
    EXPECT_EQ(f.Programs.Rules().size(), 2u);
    // Nothing edited: the hide leaves the stored rules as they are.
    f.FormHide();
    // A save numbers the rules afresh from 1 and removes what follows, so writing the two loaded
    // rules here would drop the stored third one.
    EXPECT_EQ(WritesUnder(rig.registry, kProgramsPath), 0u);
    EXPECT_NE(rig.registry.Find(kProgramsPath, "3"), nullptr);
}

TEST(ProgramRulesForm, TheDialogsEditsApplyAtOnceAndAreSavedAtTheHide) {
    FormRig rig;
    PlantSettings(rig);
    TPowerCtrlForm& f = rig.Create();
    rig.Tick(5);
    // The front is set directly, without the event that `BringToFront` sends, so the new rule can
    // only apply if adding it reads the current front.
    rig.programs.front = {"/opt/game/game", "game"};
    EXPECT_TRUE(f.Programs.Add({"/opt/game/game", "game"}));
    EXPECT_EQ(rig.programs.follows, 1) << "the first in-front rule follows the front";
    EXPECT_EQ(rig.power.activated.back(), kDefaultHighScheme) << "its program is in front already";
    f.Programs.SetSide(0, SchemeSide::Low);
    EXPECT_EQ(rig.power.activated.back(), kDefaultLowScheme);
    // The path differs but the name is the same, and the name alone decides whether a program is
    // listed already.
    EXPECT_FALSE(f.Programs.Add({"/elsewhere/game", "game"})) << "one rule a program";

    f.FormHide();
    std::vector<ProgramRule> stored;
    EXPECT_EQ(LoadRulesFrom(rig.registry, stored), "");
    EXPECT_EQ(
        stored,
        (std::vector<ProgramRule>{StoredRule("game", SchemeSide::Low, RuleWhen::InFront, "/opt/game/game")}));

    // This edit comes after the hide has saved, so the stored rule is still there until
    // `FormDestroy` saves once more.
    f.Programs.Remove(0);
    EXPECT_FALSE(rig.programs.following) << "no in-front rule, no follower";
    f.FormDestroy();
    EXPECT_EQ(LoadRulesFrom(rig.registry, stored), "");
    EXPECT_TRUE(stored.empty()) << "the end saves the removal";
}

}  // namespace
}  // namespace kvl::test
