// The form beside other programs that change the scheme: it shows what is
// in force, never what it last asked for, and stops a fight.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "FormRig.h"
#include "SchemeIds.h"

namespace kvl::test {
namespace {

// A machine whose power library tells the active plan, with the defaults:
// low below 20 %, high above 75 %, a hold of four checks, Power saver and
// Balanced. Balanced is active at the start.
struct Told : FormRig {
    Told() {
        power.active = kBalanced;
        active.follow = [this] { return ActiveScheme{true, power.active, {}}; };
    }
    // Another program makes `plan` active and the system says so.
    void Elsewhere(const Guid& plan) {
        power.active = plan;
        form->ActiveSchemeChanged();
    }
    // The ticks of a hold of four checks, then one that measures `percent`.
    void AfterTheHold(std::uint64_t percent) {
        for (int i = 0; i < 4; ++i) Tick(50);
        Tick(percent);
    }
    std::size_t Activations() const { return power.activated.size(); }
};

std::string Status(const TPowerCtrlForm& f) {
    return std::string(f.LabelCPU.Caption());
}

TEST(ActiveSchemeForm, AnotherProgramsChangeIsShownAndTheNextMeasurementActivates) {
    const struct {
        const char* label;
        std::function<void(Told&)> before;
        Guid elsewhere;
        const char *low, *high;  // the markers after it
        TrayIconKind icon;
        std::uint64_t next;  // the load that then switches
        Guid activated;      // by that switch
    } rows[] = {
        {"low_to_a_third_plan", [](Told& t) { t.Tick(5); }, kHighPerformance, " ", " ",
         TrayIconKind::Application, 5, kSaver},
        {"low_to_the_high_side", [](Told& t) { t.Tick(5); }, kBalanced, " ", "Active", TrayIconKind::High, 5,
         kSaver},
        {"high_to_the_low_side",
         [](Told& t) {
             t.Tick(5);
             t.AfterTheHold(90);
         },
         kSaver, "Active", " ", TrayIconKind::Low, 90, kBalanced},
        {"low_then_high_is_asked_for_again", [](Told& t) { t.Tick(5); }, kHighPerformance, " ", " ",
         TrayIconKind::Application, 90, kBalanced},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        Told rig;
        rig.statusTellsFailure = false;  // the status line tells it on every system
        TPowerCtrlForm& f = rig.Create();
        r.before(rig);
        rig.Elsewhere(r.elsewhere);
        EXPECT_EQ(f.LabelLowSelect.Caption(), r.low);
        EXPECT_EQ(f.Labelhighselect.Caption(), r.high);
        EXPECT_EQ(f.theTrayIcon.Icon(), r.icon);
        EXPECT_NE(f.theTrayIcon.Hint().find("(changed by another program)"), std::string::npos)
            << f.theTrayIcon.Hint();
        EXPECT_NE(Status(f).find("\n(changed by another program)"), std::string::npos) << Status(f);
        const std::size_t before = rig.Activations();
        for (int i = 0; i < 3; ++i) rig.Tick(50);
        EXPECT_EQ(rig.Activations(), before) << "the hold runs out first";
        rig.Tick(50);
        rig.Tick(r.next);
        ASSERT_EQ(rig.Activations(), before + 1) << "neither side counted as current";
        EXPECT_TRUE(rig.power.activated.back() == r.activated);
        EXPECT_EQ(f.theTrayIcon.Hint().find("changed"), std::string::npos) << "until the next activation";
        EXPECT_EQ(Status(f).find('\n'), std::string::npos);
    }
}

// A mode side is in force only while a mode is: Balanced's (or a plan of its
// personality) must be active. Where the system does not tell the user's
// mode, only the plan can show another program's change.
TEST(ActiveSchemeForm, AModeSideIsInForceOnlyWhileAModeIs) {
    using Mode = ActiveScheme::Mode;
    const struct {
        const char* label;
        Mode told;        // what the system tells of the mode while Balanced is active
        Guid plan, mode;  // what another program then makes active
        bool highInForce;
    } rows[] = {
        {"another_plan", Mode::Told, kHighPerformance, kModeBestPerformance, false},
        {"another_mode", Mode::Told, kBalanced, kModeBestEfficiency, false},
        {"another_plan_mode_untold", Mode::Untold, kHighPerformance, kModeBestPerformance, false},
        {"another_mode_untold", Mode::Untold, kBalanced, kModeBestEfficiency, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        Told rig;
        rig.modes.supported = true;
        Guid userMode = kModeBalanced;
        rig.active.follow = [&] {
            ActiveScheme s{true, rig.power.active, Mode::None, {}};
            if (rig.power.active == kBalanced) {
                s.modes = r.told;
                if (r.told == Mode::Told)
                    s.mode = rig.modes.set.empty() ? userMode : rig.modes.set.back().mode;
            }
            return s;
        };
        TPowerCtrlForm& f = rig.Create();
        f.ComboBoxHigh.UserPicked(5);
        ASSERT_TRUE(f.S.HighScheme == kModeBestPerformance);
        rig.Tick(5);           // Power saver
        rig.AfterTheHold(90);  // Balanced, and the mode on top
        ASSERT_EQ(rig.modes.set.size(), 1u);
        f.ActiveSchemeChanged();  // its own switch, told back
        EXPECT_EQ(f.Labelhighselect.Caption(), "Active");
        EXPECT_EQ(f.theTrayIcon.Hint(), "CPU: 90%");

        rig.modes.set.push_back({r.mode, r.plan});
        rig.Elsewhere(r.plan);
        EXPECT_EQ(f.Labelhighselect.Caption(), r.highInForce ? "Active" : " ");
        EXPECT_EQ(f.theTrayIcon.Icon(), r.highInForce ? TrayIconKind::High : TrayIconKind::Application);
        EXPECT_EQ(f.theTrayIcon.Hint().find("(changed by another program)") != std::string::npos,
                  !r.highInForce)
            << f.theTrayIcon.Hint();
    }
}

// Its own activation told back, an initial notification before any switch,
// and a change while paused: none is a change by another program to fight.
TEST(ActiveSchemeForm, WhatIsNotAnotherProgramsChange) {
    Told rig;
    TPowerCtrlForm& f = rig.Create();
    rig.Elsewhere(kHighPerformance);  // before the first switch: recorded only
    EXPECT_EQ(f.LabelLowSelect.Caption(), " ");
    EXPECT_EQ(f.theTrayIcon.Hint(), "Calculating.");
    rig.Tick(5);
    f.ActiveSchemeChanged();  // the system tells its own activation back
    f.ActiveSchemeChanged();
    EXPECT_EQ(f.LabelLowSelect.Caption(), "Active");
    EXPECT_EQ(f.theTrayIcon.Hint(), "CPU: 5%");
    EXPECT_FALSE(f.Run.FSideUnknown);

    for (int undo = 0; undo < 2; ++undo) {  // two undos while it switches
        rig.Elsewhere(kHighPerformance);
        rig.AfterTheHold(5);
    }
    f.PauseAction.Execute();
    for (int i = 0; i < 4; ++i) rig.Elsewhere(i % 2 ? kBalanced : kHighPerformance);
    EXPECT_FALSE(f.StoppedByAFight()) << "the user changing the plan while paused is no fight";
    EXPECT_EQ(f.LabelLowSelect.Caption(), " ");
    EXPECT_EQ(f.Labelhighselect.Caption(), "Active") << "what is in force, paused or not";
}

// A refusal where the system tells what is in force: the markers show that,
// the failure stays, and the side is tried again after a hold that doubles
// with each refusal in a row, up to five minutes.
TEST(ActiveSchemeForm, ARefusedSchemeIsNotShownAsActiveAndIsTriedAgainLessOften) {
    Told rig;
    rig.power.activateResult = 5;
    TPowerCtrlForm& f = rig.Create();
    rig.Tick(5);
    EXPECT_EQ(f.LabelLowSelect.Caption(), " ");
    EXPECT_EQ(f.Labelhighselect.Caption(), "Active") << "Balanced stays in force";
    EXPECT_EQ(f.theTrayIcon.Icon(), TrayIconKind::High);
    EXPECT_EQ(f.theTrayIcon.Hint(), "CPU: 5% (low scheme not activated)");
    std::vector<int> holds{f.Run.FHoldTicks};
    for (int tries = 0; tries < 9; ++tries) {
        for (int i = 0; i <= holds.back(); ++i) rig.Tick(5);  // the hold, then a measurement
        holds.push_back(f.Run.FHoldTicks);
    }
    EXPECT_EQ(holds, (std::vector<int>{4, 8, 16, 32, 64, 128, 256, 300, 300, 300}));
    EXPECT_EQ(rig.Activations(), 10u);
    rig.power.activateResult = 0;
    for (int i = 0; i <= 300; ++i) rig.Tick(5);
    EXPECT_EQ(rig.Activations(), 11u);
    EXPECT_EQ(f.LabelLowSelect.Caption(), "Active");
    EXPECT_EQ(f.theTrayIcon.Hint(), "CPU: 5%");
    EXPECT_EQ(f.Run.FHoldTicks, 4) << "a success ends the longer waits";

    // Where nothing tells what is in force, a refusal shows the side as ever.
    FormRig plain;
    plain.power.activateResult = 5;
    TPowerCtrlForm& g = plain.Create();
    plain.Tick(5);
    EXPECT_EQ(g.LabelLowSelect.Caption(), "Active");
    EXPECT_EQ(g.Run.FHoldTicks, 4);
    for (int i = 0; i < 5; ++i) plain.Tick(5);
    EXPECT_EQ(plain.power.activated.size(), 1u) << "the side counts as current";
}

// A program that undoes every activation at once: the third undo within two
// minutes stops the switching, as a pause that is not the user's.
TEST(ActiveSchemeForm, ThreeUndosWithinTwoMinutesStopTheFight) {
    const struct {
        const char* label;
        int ticksBetween;  // of the load between the thresholds, after each hold
        bool stops;
    } rows[] = {
        {"at_once", 0, true},
        {"within_two_minutes", 50, true},
        {"over_three_minutes", 90, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        Told rig;
        TPowerCtrlForm& f = rig.Create();
        rig.Tick(5);
        for (int undo = 0; undo < 3; ++undo) {
            rig.Elsewhere(kHighPerformance);
            if (undo == 2) break;
            for (int i = 0; i < r.ticksBetween; ++i) rig.Tick(50);
            rig.AfterTheHold(5);  // activates Power saver again
        }
        EXPECT_EQ(f.StoppedByAFight(), r.stops);
        if (!r.stops) {
            EXPECT_TRUE(f.RefreshTimer.Enabled());
            continue;
        }
        EXPECT_FALSE(f.RefreshTimer.Enabled());
        EXPECT_FALSE(f.Run.FRunning);
        EXPECT_EQ(f.theTrayIcon.Hint(), "Paused: another program keeps changing the power scheme");
        EXPECT_EQ(Status(f), "Paused: another program keeps changing the power scheme");
        EXPECT_FALSE(f.PauseAction.Checked()) << "not the user's pause";
        EXPECT_EQ(f.LabelLowSelect.Caption(), " ");
        f.FormDestroy();
        EXPECT_EQ(rig.StoredDword("paused"), 0u) << "not stored as one";
    }

    // The pause action resumes it, and so do a wake and a change of source:
    // of the mains, or of a battery's presence. The system's word of a
    // change that is of the battery's charge alone changes nothing.
    const struct {
        const char* label;
        PowerSource from;
        std::function<void(Told&)> told;
        bool resumes;
    } resumes[] = {
        {"pause_action", {}, [](Told& t) { t.form->PauseAction.Execute(); }, true},
        {"wake", {}, [](Told& t) { t.form->FormResume(); }, true},
        {"unplugged",
         {true, false},
         [](Told& t) {
             t.source.now = {true, true};
             t.form->PowerSourceChanged();
         },
         true},
        {"a_battery_comes",
         {},
         [](Told& t) {
             t.source.now = {true, false};
             t.form->PowerSourceChanged();
         },
         true},
        {"the_charge_alone", {true, true}, [](Told& t) { t.form->PowerSourceChanged(); }, false},
        {"no_battery_then_none", {}, [](Told& t) { t.form->PowerSourceChanged(); }, false},
    };
    for (const auto& r : resumes) {
        SCOPED_TRACE(r.label);
        Told rig;
        rig.source.now = r.from;
        TPowerCtrlForm& f = rig.Create();
        rig.Tick(5);
        for (int undo = 0; undo < 3; ++undo) {
            rig.Elsewhere(kHighPerformance);
            if (undo < 2) rig.AfterTheHold(5);
        }
        ASSERT_TRUE(f.StoppedByAFight());
        const std::size_t before = rig.Activations();
        r.told(rig);
        if (!r.resumes) {
            EXPECT_TRUE(f.StoppedByAFight());
            EXPECT_FALSE(f.RefreshTimer.Enabled());
            EXPECT_EQ(rig.Activations(), before) << "it activated the held side";
            EXPECT_EQ(f.theTrayIcon.Hint(), "Paused: another program keeps changing the power scheme");
            continue;
        }
        EXPECT_FALSE(f.StoppedByAFight());
        EXPECT_TRUE(f.RefreshTimer.Enabled());
        EXPECT_FALSE(f.PauseAction.Checked());
        EXPECT_FALSE(f.S.Paused);
        rig.AfterTheHold(5);
        rig.Tick(5);
        EXPECT_GT(rig.Activations(), before) << "it tries again";
    }
}

// While another program holds a scheme the load switches nothing, the holder
// is named, and the release lets the next measurement switch.
TEST(ActiveSchemeForm, AHoldStopsTheSwitchesAndIsNamed) {
    Told rig;
    rig.statusTellsFailure = true;
    rig.active.holds = {{"org.example.Game", "performance", "Playing"}};
    TPowerCtrlForm& f = rig.Create();
    rig.Tick(5);
    EXPECT_EQ(rig.Activations(), 0u) << "held from the start";
    EXPECT_EQ(f.theTrayIcon.Hint(), "CPU: 5% (performance held by org.example.Game: Playing)");
    EXPECT_EQ(Status(f), "Current CPU Load 5%\n(performance held by org.example.Game: Playing)");
    rig.active.degraded = "lap-detected";
    rig.active.holds.push_back({"org.example.Other", "power-saver", ""});
    f.ActiveSchemeChanged();
    EXPECT_EQ(f.theTrayIcon.Hint(),
              "CPU: 5% (performance held by org.example.Game: Playing and 1 more) (performance degraded: "
              "lap-detected)");
    rig.active.holds.clear();
    rig.active.degraded.clear();
    f.ActiveSchemeChanged();
    EXPECT_EQ(f.theTrayIcon.Hint(), "CPU: 5%");
    rig.Tick(5);
    EXPECT_EQ(rig.Activations(), 1u) << "released";

    // Held after a switch: the side the daemon restores counts as neither.
    rig.AfterTheHold(50);
    rig.active.holds = {{"org.example.Game", "performance", ""}};
    f.ActiveSchemeChanged();
    rig.Tick(5);
    rig.active.holds.clear();
    f.ActiveSchemeChanged();
    rig.Tick(5);
    EXPECT_EQ(rig.Activations(), 2u) << "low again after the release, though low was held before";

    // A hold's profile is no undo to fight, and a wake or a change of source
    // activates nothing while it lasts: that would end the hold.
    rig.AfterTheHold(50);
    const std::size_t before = rig.Activations();
    rig.active.holds = {{"org.example.Game", "performance", ""}};
    for (int i = 0; i < 4; ++i) rig.Elsewhere(i % 2 ? kHighPerformance : kBalanced);
    EXPECT_FALSE(f.StoppedByAFight());
    EXPECT_EQ(f.theTrayIcon.Hint().find("changed by another program"), std::string::npos)
        << f.theTrayIcon.Hint();
    EXPECT_EQ(f.Labelhighselect.Caption(), " ") << "what is in force: High performance";
    f.FormResume();
    rig.source.now = {true, true};
    f.PowerSourceChanged();
    EXPECT_EQ(rig.Activations(), before);
    rig.active.holds.clear();
    f.ActiveSchemeChanged();

    rig.active.holds = {{std::string(200, 'h'), "performance", std::string(200, 'r')}};
    f.ActiveSchemeChanged();
    EXPECT_LE(f.theTrayIcon.Hint().size(), static_cast<std::size_t>(TrayIcon::kMaxHint));
}

}  // namespace
}  // namespace kvl::test
