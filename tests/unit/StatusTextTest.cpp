// The policy's value into the exact words of the status line, the tooltip
// and the history's lines.
#include <gtest/gtest.h>

#include <string>

#include "StatusText.h"

namespace kvl::test {
namespace {

using Status = PolicyView::Status;
using Note = PolicyView::Note;

// Both texts are built from the same notes, so a row shows where they differ. The status line sets
// the notes on a line of their own, while the tooltip appends them to its one line and alone says
// "on battery", and that beside a load but not beside "Paused.".
TEST(StatusText, TheStatusLineAndTheTooltipOfEachValue) {
    // Begins with a space, just as HoldsNote returns it. The rows expect that space kept after
    // another note and gone where the hold comes first after the status line's line break.
    const std::string held = " (performance held by org.example.Game: playing)";
    struct Row {
        const char* label;
        Status status;
        int load;
        bool onBattery;
        Note note;
        // Decides whether the status line tells of a refusal; the tooltip tells of it either way.
        // With false the refused load of 7 stays a bare "Current CPU Load 7%", with true the one
        // of 90 gets its second line. Another program's change is told even with false.
        bool tellsFailure;
        std::string holds;
        // With false the status line gains a last line about the tray icon, and the tooltip stays
        // as it was.
        bool trayShown;
        const char* statusLine;
        const char* tooltip;
        // Stands last with a default so that rows without a rule can leave it out. In the text its
        // place is another one: after the change and before the hold.
        std::string rule = "";
    } rows[] = {
        {"calculating", Status::Calculating, 0, false, Note::None, false, "", true, "Calculating.",
         "Calculating."},
        {"paused_on_battery", Status::Paused, 0, true, Note::None, false, "", true, "Paused.", "Paused."},
        {"a_load", Status::Load, 42, false, Note::None, false, "", true, "Current CPU Load 42%", "CPU: 42%"},
        {"a_load_on_battery", Status::Load, 7, true, Note::None, false, "", true, "Current CPU Load 7%",
         "CPU: 7% on battery"},
        {"a_refusal_in_the_tooltip_only", Status::Load, 7, false, Note::LowRefused, false, "", true,
         "Current CPU Load 7%", "CPU: 7% (low scheme not activated)"},
        {"a_refusal_where_the_status_tells_it", Status::Load, 90, false, Note::HighRefused, true, "", true,
         "Current CPU Load 90%\n(high scheme not activated)", "CPU: 90% (high scheme not activated)"},
        {"another_programs_change", Status::Load, 50, false, Note::Elsewhere, false, "", true,
         "Current CPU Load 50%\n(changed by another program)", "CPU: 50% (changed by another program)"},
        {"the_policy", Status::Calculating, 0, false, Note::Policy, true, "", true,
         "Calculating.\n(power plan set by policy)", "Calculating. (power plan set by policy)"},
        {"a_hold", Status::Load, 12, false, Note::None, false, held, true,
         "Current CPU Load 12%\n(performance held by org.example.Game: playing)",
         "CPU: 12% (performance held by org.example.Game: playing)"},
        {"a_change_and_a_hold", Status::Load, 12, false, Note::Elsewhere, false, held, true,
         "Current CPU Load 12%\n(changed by another program) (performance held by org.example.Game: playing)",
         "CPU: 12% (changed by another program) (performance held by org.example.Game: playing)"},
        {"no_tray", Status::Paused, 0, false, Note::Elsewhere, false, "", false,
         "Paused.\n(changed by another program)\n(desktop shows no tray icon)",
         "Paused. (changed by another program)"},
        {"a_fight", Status::Fight, 0, false, Note::None, false, "", true,
         "Paused: another program keeps changing the power scheme",
         "Paused: another program keeps changing the power scheme"},
        {"a_rule", Status::Load, 9, true, Note::None, false, "", true,
         "Current CPU Load 9%\n(high for blender.exe)", "CPU: 9% on battery (high for blender.exe)",
         RuleNote({true, SchemeSide::High, RuleWhen::InFront, "blender.exe"})},
        {"a_rule_a_change_and_a_hold", Status::Load, 12, false, Note::Elsewhere, false, held, true,
         "Current CPU Load 12%\n(changed by another program) (low for make) (performance held by "
         "org.example.Game: playing)",
         "CPU: 12% (changed by another program) (low for make) (performance held by org.example.Game: "
         "playing)",
         RuleNote({true, SchemeSide::Low, RuleWhen::Running, "make"})},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        const Notes notes{r.note, r.tellsFailure, r.holds, r.trayShown, r.rule};
        // Both calls get this one buffer, so the first result has to be compared before the second
        // call is made.
        char buffer[320];
        EXPECT_EQ(StatusLine(buffer, r.status, r.load, notes), r.statusLine);
        // The power source goes to the tooltip alone; StatusLine has no parameter for it.
        EXPECT_EQ(Tooltip(buffer, r.status, r.load, r.onBattery, notes), r.tooltip);
    }
}

TEST(StatusText, NoRuleNoNote) {
    // A default verdict means that no rule applies. The note is then empty, without even the
    // leading space, and can be appended as it is.
    EXPECT_EQ(RuleNote({}), "");
}

TEST(StatusText, TheHoldsNoteNamesTheFirstAndCountsTheRest) {
    EXPECT_EQ(HoldsNote({}, ""), "");
    // A holder that gave no reason is named without the colon.
    EXPECT_EQ(HoldsNote({{"a.b", "power-saver", ""}}, ""), " (power-saver held by a.b)");
    // Two holds give the first one's name and reason and "and 1 more" for the other. The
    // degradation follows in parentheses of its own, so it does not read as part of the hold.
    EXPECT_EQ(HoldsNote({{"a.b", "performance", "game"}, {"c.d", "performance", ""}}, "lap-detected"),
              " (performance held by a.b: game and 1 more) (performance degraded: lap-detected)");
}

TEST(StatusText, EachDecisionAsAHistoryLine) {
    // Fills what most rows need and leaves the rest at the defaults, which read as mains power, a
    // rule's program in front, no first switch and no failure. The casts are there because the
    // fields are narrower than the int parameters.
    const auto decision = [](Reason reason, SchemeSide side, int load, int threshold) {
        Decision d;
        d.reason = reason;
        d.side = side;
        d.load = static_cast<std::int16_t>(load);
        d.threshold = static_cast<std::int16_t>(threshold);
        return d;
    };
    struct Row {
        const char* label;
        Decision decision;
        // The name to print, which need not belong to the decision's side. An empty one is printed
        // as "another scheme".
        const char* scheme;
        const char* line;
    } rows[] = {
        {"above", decision(Reason::LoadAbove, SchemeSide::High, 81, 75), "High performance",
         "12:03:04  High performance  load 81% above 75% (mains)"},
        {"below_after_a_hold",
         [&] {
             Decision d = decision(Reason::LoadBelow, SchemeSide::Low, 12, 20);
             // 4500 ms come out as "4,5 s"; the comma is the decimal separator handed to
             // HistoryLine in the loop below.
             d.afterHoldMs = 4500;
             d.battery = true;
             return d;
         }(),
         "Power saver", "12:03:04  Power saver  load 12% below 20% after the 4,5 s hold (battery)"},
        {"first",
         [&] {
             Decision d = decision(Reason::LoadBelow, SchemeSide::Low, 3, 20);
             // Puts "first switch:" before the load instead of a word about a hold.
             d.first = true;
             return d;
         }(),
         "Power saver", "12:03:04  Power saver  first switch: load 3% below 20% (mains)"},
        {"click", decision(Reason::Click, SchemeSide::Low, 0, 0), "Power saver",
         "12:03:04  Power saver  switched by hand"},
        {"wake", decision(Reason::Wake, SchemeSide::High, 0, 0), "Balanced",
         "12:03:04  Balanced  again after a wake"},
        {"on_battery",
         [&] {
             Decision d = decision(Reason::Source, SchemeSide::Low, 0, 0);
             // For a change of source this flag chooses the sentence itself, "on battery" or "on
             // mains power". For a switch by the load it only chooses the word in parentheses at
             // the end.
             d.battery = true;
             return d;
         }(),
         "Power saver", "12:03:04  Power saver  on battery"},
        {"on_mains", decision(Reason::Source, SchemeSide::Low, 0, 0), "Power saver",
         "12:03:04  Power saver  on mains power"},
        {"retry_refused",
         [&] {
             Decision d = decision(Reason::Retry, SchemeSide::High, 90, 75);
             // A refusal keeps the whole reason and adds "(not activated)" behind it.
             d.result = Decision::Result::Refused;
             return d;
         }(),
         "Balanced",
         "12:03:04  Balanced  tried again after a refusal: load 90% above 75% (mains) (not activated)"},
        {"take_back", decision(Reason::TakeBack, SchemeSide::Low, 5, 20), "Power saver",
         "12:03:04  Power saver  taken back after another program's change: load 5% below 20% (mains)"},
        {"elsewhere", decision(Reason::Elsewhere, SchemeSide::Low, 0, 0), "Balanced",
         "12:03:04  Balanced  changed by another program"},
        {"elsewhere_unlisted", decision(Reason::Elsewhere, SchemeSide::Low, 0, 0), "",
         "12:03:04  another scheme  changed by another program"},
        {"fight", decision(Reason::FightStop, SchemeSide::Low, 0, 0), "Balanced",
         "12:03:04  Balanced  changed by another program again: switching stopped"},
        {"a_rule_in_front",
         [&] {
             Decision d = decision(Reason::Rule, SchemeSide::High, 3, 0);
             // copy() writes no terminating zero, so one byte is left over and the array must
             // already hold a zero there. The load of 3 given above does not show in the line, as
             // a rule does not go by the load.
             std::string("blender.exe").copy(d.program, sizeof d.program - 1);
             return d;
         }(),
         "High performance", "12:03:04  High performance  blender.exe in front"},
        {"a_rule_running",
         [&] {
             Decision d = decision(Reason::Rule, SchemeSide::Low, 3, 0);
             d.when = RuleWhen::Running;
             std::string("make").copy(d.program, sizeof d.program - 1);
             return d;
         }(),
         "Power saver", "12:03:04  Power saver  make running"},
        {"locked",
         [&] {
             Decision d = decision(Reason::Click, SchemeSide::High, 0, 0);
             // The click is still told as "switched by hand", with the policy's note behind it.
             d.result = Decision::Result::Locked;
             return d;
         }(),
         "Balanced", "12:03:04  Balanced  switched by hand (power plan set by policy)"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        // The time is given as hour, minute and second: {12, 3, 4} is printed as "12:03:04".
        EXPECT_EQ(HistoryLine(r.decision, {12, 3, 4}, r.scheme, ","), r.line);
    }
    // All three parts are padded to two digits, the hour too. The first eight characters are the
    // time, so the rest of the line does not matter here.
    EXPECT_EQ(HistoryLine(decision(Reason::Click, SchemeSide::Low, 0, 0), {7, 0, 9}, "x", ".").substr(0, 8),
              "07:00:09");
}

}  // namespace
}  // namespace kvl::test
