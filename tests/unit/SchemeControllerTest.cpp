/*
 * Drives the scheme controller over fakes, one timer tick at a time. A rig feeds a load into the
 * fake times, runs the timer handler and tells from its side effects whether the tick counted
 * down, took a baseline or measured. A switch sets FHoldTicks from the two time settings, and
 * measuring resumes once that hold has run out. State lives in the rig, so nothing carries over
 * between tests, and a test writes to the run state directly where it needs to skip a hold.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Fakes.h"
#include "monitor/SchemeController.h"

namespace kvl::test {
namespace {

constexpr Guid kLow = ParseGuid("{a1841308-3541-4fab-bc81-f71556f20b4a}");
constexpr Guid kHigh = ParseGuid("{381b4222-f694-41f0-9685-ff5bb260df2e}");

// A controller over fakes, set up as the window leaves it after creation.
struct Rig {
    explicit Rig(std::int32_t minTime = 4000, std::int32_t checksTime = 1000) {
        settings.FLowCpu = 20;
        settings.FHighCpu = 75;
        settings.FMinTime = minTime;
        settings.FChecksTime = checksTime;
        settings.LowScheme = kLow;
        settings.HighScheme = kHigh;
        // Gives the meter its first baseline, so that a test's first tick can already measure.
        meter.SnapshotTimes();
    }
    // One tick with `percent` load over the interval before it; returns
    // 'C' (counted down), 'B' (new baseline) or 'M' (measured).
    char Tick(std::uint64_t percent) {
        times.Advance(percent);
        const int calls = times.calls, tips = view.tooltips;
        controller.RefreshTimerTimer();
        // The tooltip is checked first: a tick that refreshed it counts as measured even if it
        // read the times as well.
        if (view.tooltips != tips) return 'M';
        return times.calls != calls ? 'B' : 'C';
    }
    // Members are built in declaration order, so log must stand before view, times before meter,
    // and the controller after the objects it is given.
    EventLog log;
    Settings settings;
    RunState run;
    FakeTimes times;
    FakePower power;
    FakeView view{&log};
    LoadMeter meter{times};
    SchemeController controller{settings, run, meter, power, view};
};

TEST(SchemeController, DefaultsRoadOfOneSwitch) {
    Rig rig;
    rig.controller.ToggleScheme();  // low current
    ASSERT_TRUE(rig.run.FLowActive);
    // The toggle started a hold. Ending it lets the next tick measure, and emptying the list
    // leaves the load's own switch as the one entry counted below.
    rig.run.FHoldTicks = 0;
    rig.power.activated.clear();

    EXPECT_EQ(rig.Tick(80), 'M');
    EXPECT_EQ(rig.view.tooltip, "CPU: 80%");
    EXPECT_EQ(rig.view.labelCpu, "Current CPU Load 80%");
    ASSERT_EQ(rig.power.activated.size(), 1u);
    EXPECT_EQ(rig.power.activated[0], kHigh);
    EXPECT_EQ(rig.run.FHoldTicks, 4);
    EXPECT_EQ(rig.view.markerLow, " ");
    EXPECT_EQ(rig.view.markerHigh, "Active");
    EXPECT_EQ(rig.view.side, SchemeSide::High);

    std::string timeline;
    // Three ticks bring the hold from 4 to 1, the fourth takes the baseline and the fifth
    // measures. Averaged since the switch, four ticks of 99 and one of 5 would give about 80,
    // still above the high threshold of 75, and low would not be chosen.
    for (int i = 0; i < 5; ++i) timeline += rig.Tick(i < 4 ? 99 : 5);
    EXPECT_EQ(timeline, "CCCBM");
    // The fifth tick measured only the last interval (5 %) and switched back.
    EXPECT_EQ(rig.view.tooltip, "CPU: 5%");
    ASSERT_EQ(rig.power.activated.size(), 2u);
    EXPECT_EQ(rig.power.activated[1], kLow);
    EXPECT_EQ(rig.view.side, SchemeSide::Low);
}

// The timeline follows from the hold: a hold of n above zero gives n - 1 times 'C', then 'B', then
// 'M'; zero or less gives 'M' at once.
struct HoldRow {
    std::int32_t minTime, checksTime;
    std::int32_t hold;
    const char* timeline;  // ticks after the switching tick, up to the first measurement
};

class HoldTimeline : public ::testing::TestWithParam<HoldRow> {};

TEST_P(HoldTimeline, CountsDownThenTakesABaselineThenMeasures) {
    const HoldRow& row = GetParam();
    Rig rig(row.minTime, row.checksTime);
    ASSERT_EQ(rig.Tick(5), 'M');  // switches to low
    ASSERT_TRUE(rig.run.FLowActive);
    EXPECT_EQ(rig.run.FHoldTicks, row.hold);
    std::string timeline;
    // 50 lies between the thresholds of 20 and 75, so no tick switches again and restarts the hold
    // before the first measurement ends the loop.
    do timeline += rig.Tick(50);
    while (timeline.back() != 'M');
    EXPECT_EQ(timeline, row.timeline);
}

INSTANTIATE_TEST_SUITE_P(Holds, HoldTimeline,
                         ::testing::Values(HoldRow{4000, 1000, 4, "CCCBM"}, HoldRow{3000, 1500, 2, "CBM"},
                                           HoldRow{1000, 1000, 1, "BM"}, HoldRow{400, 1000, 0, "M"},
                                           HoldRow{-3000, 1000, -3, "M"}));

// The length is minTime divided by checksTime, with a half going to the even neighbour: 1.5 and
// 2.5 both give 2, 3.5 gives 4 and -2.5 gives -2. 3000/2001 is just under one and a half and drops
// to 1. Where the interval is zero or negative, the rows expect 5 instead of a quotient.
TEST(SchemeController, HoldLengthRoundsHalvesToEven) {
    struct Row {
        std::int32_t minTime, checksTime, hold;
    } rows[] = {{4000, 1000, 4}, {3000, 2000, 2},  {5000, 2000, 2},   {7000, 2000, 4},
                {500, 1000, 0},  {1500, 1000, 2},  {20000, 500, 40},  {3000, 2001, 1},
                {4000, 0, 5},    {4000, -1000, 5}, {-2500, 1000, -2}, {2147483647, 1, 2147483647}};
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.minTime) + "/" + std::to_string(r.checksTime));
        EXPECT_EQ(SchemeController::HoldLength(r.minTime, r.checksTime), r.hold);
    }
}

// The comparisons are strict. An inclusive one would switch at 20 with high current and at 75 with
// low current. The 'M' proves that the load was measured and not passed over in a hold.
TEST(SchemeController, LoadEqualToAThresholdSwitchesNothing) {
    for (std::uint64_t load : {20u, 75u}) {
        for (bool lowActive : {false, true}) {
            SCOPED_TRACE(std::to_string(load) + (lowActive ? " low" : " high"));
            Rig rig;
            rig.run.FLowActive = lowActive;
            EXPECT_EQ(rig.Tick(load), 'M');
            EXPECT_TRUE(rig.power.activated.empty());
            EXPECT_EQ(rig.run.FHoldTicks, 0);
        }
    }
}

TEST(SchemeController, SwitchToTheCurrentSideDoesNothingAtAll) {
    Rig rig;
    rig.run.FHoldTicks = 0;
    rig.controller.SwitchToHigh();  // high counts as current from the start
    rig.Tick(99);                   // above the high threshold at start
    // Which side is current rests on this flag alone, so setting it by hand is enough to make
    // SwitchToLow a request for the current side.
    rig.run.FLowActive = true;
    rig.controller.SwitchToLow();
    EXPECT_TRUE(rig.power.activated.empty());
    EXPECT_TRUE(rig.log.events.empty());
    EXPECT_EQ(rig.run.FHoldTicks, 0);
    EXPECT_EQ(rig.view.sides, 0);
    EXPECT_EQ(rig.view.markerLow, " ");
    EXPECT_EQ(rig.view.markerHigh, " ");
}

// What the user sees after each switch, by hand or by the load: the scheme
// activated once, the markers and the icon of the same side, and the load
// that switched in the tooltip.
TEST(SchemeController, EachSwitchShowsTheSchemeItActivated) {
    Rig rig(1000, 1000);  // a hold of one tick: the load may switch again soon
    std::vector<std::string> seen;
    auto look = [&] {
        std::string s;
        // The whole list is spelled out, so a double activation would read "low low". It is
        // emptied after each look, which keeps the entries apart.
        for (const Guid& g : rig.power.activated) s += g == kLow ? "low " : g == kHigh ? "high " : "other ";
        s += "[" + rig.view.markerLow + "][" + rig.view.markerHigh + "] icon ";
        seen.push_back(s + (rig.view.side == SchemeSide::Low ? "low " : "high ") + rig.view.tooltip);
        rig.power.activated.clear();
    };
    rig.controller.ToggleScheme();
    look();
    rig.controller.ToggleScheme();
    look();
    // A braced list is evaluated left to right, so the tick with 50 runs first. It spends the hold
    // of 1 on the baseline; the 5 is then measured, lies below 20 and switches to low.
    const std::string loads = {rig.Tick(50), rig.Tick(5)};
    look();
    const std::string again = {rig.Tick(50), rig.Tick(90)};
    look();
    EXPECT_EQ(loads + again, "BMBM");
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "low [Active][ ] icon low Korvalune Power Control",
                        "high [ ][Active] icon high Korvalune Power Control",
                        "low [Active][ ] icon low CPU: 5%",
                        "high [ ][Active] icon high CPU: 90%",
                    }));
}

TEST(SchemeController, ToggleDuringAHoldSwitchesAtOnceAndRestartsTheHold) {
    Rig rig;
    rig.controller.ToggleScheme();
    EXPECT_EQ(rig.Tick(50), 'C');
    EXPECT_EQ(rig.Tick(50), 'C');
    EXPECT_EQ(rig.run.FHoldTicks, 2);
    // A hold restrains the load, not a toggle: with 2 ticks left the switch still happens, and the
    // count returns to the full 4.
    rig.controller.ToggleScheme();
    EXPECT_FALSE(rig.run.FLowActive);
    EXPECT_EQ(rig.run.FHoldTicks, 4);
    std::string timeline;
    for (int i = 0; i < 5; ++i) timeline += rig.Tick(50);
    EXPECT_EQ(timeline, "CCCBM");
}

TEST(SchemeController, SameSchemeOnBothSidesStillAlternates) {
    Rig rig;
    // Changed after the controller was built, yet used by the next switch to high. The side is
    // told by the flag, not by comparing schemes, or high could pass for current while low is
    // active.
    rig.settings.HighScheme = kLow;
    rig.controller.ToggleScheme();
    EXPECT_EQ(rig.view.side, SchemeSide::Low);
    rig.controller.ToggleScheme();
    EXPECT_EQ(rig.view.side, SchemeSide::High);
    EXPECT_EQ(rig.view.markerHigh, "Active");
    ASSERT_EQ(rig.power.activated.size(), 2u);
    EXPECT_EQ(rig.power.activated[0], kLow);
    EXPECT_EQ(rig.power.activated[1], kLow);
}

TEST(SchemeController, HiddenWindowKeepsItsLabelWhileTheTooltipFollows) {
    Rig rig;
    // 40 and 60 both lie between the thresholds, so no hold starts and both ticks measure.
    rig.Tick(40);
    EXPECT_EQ(rig.view.labelCpu, "Current CPU Load 40%");
    rig.view.visible = false;
    rig.Tick(60);
    EXPECT_EQ(rig.view.labelCpu, "Current CPU Load 40%");
    EXPECT_EQ(rig.view.tooltip, "CPU: 60%");
}

TEST(SchemeController, LoadTextsAreTheirPlainDecimal) {
    char buffer[48];
    EXPECT_EQ(FormatPercent(buffer, "CPU: ", 0), "CPU: 0%");
    EXPECT_EQ(FormatPercent(buffer, "CPU: ", -50), "CPU: -50%");
    // Written as a subtraction because 2147483648 does not fit an int. This longest text has 29
    // characters, well within the buffer.
    EXPECT_EQ(FormatPercent(buffer, "Current CPU Load ", -2147483647 - 1), "Current CPU Load -2147483648%");
}

// The answer changes none of the steps above: it is passed on after them.
TEST(SchemeController, EachRealSwitchReportsWhetherItsSchemeWasActivated) {
    for (const bool succeeds : {true, false}) {
        SCOPED_TRACE(succeeds ? "activated" : "refused");
        Rig rig;
        // A refusal must leave flag, marker and hold as a success does; only the reported answer
        // differs.
        rig.power.succeeds = succeeds;
        rig.controller.ToggleScheme();
        rig.controller.SwitchToLow();  // already current: no report
        EXPECT_EQ(rig.Tick(90), 'C');
        rig.run.FHoldTicks = 0;
        EXPECT_EQ(rig.Tick(90), 'M');  // switches to high
        ASSERT_EQ(rig.view.results.size(), 2u);
        EXPECT_EQ(rig.view.results[0].side, SchemeSide::Low);
        EXPECT_EQ(rig.view.results[1].side, SchemeSide::High);
        for (const auto& result : rig.view.results) EXPECT_EQ(result.activated, succeeds);
        // One number per report: how many side updates the view had seen by then.
        EXPECT_EQ(rig.view.resultsAfterSide, (std::vector<int>{1, 2})) << "after the side, never before";
        EXPECT_FALSE(rig.run.FLowActive) << "the state follows the switch either way";
        EXPECT_EQ(rig.view.markerHigh, "Active");
        EXPECT_EQ(rig.run.FHoldTicks, 4);
    }
}

}  // namespace
}  // namespace kvl::test
