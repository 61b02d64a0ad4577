// The rules of switching on the policy alone, without widgets: tables of
// events and what the policy's value and its history say after them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "Fakes.h"
#include "monitor/SwitchPolicy.h"

namespace kvl::test {
namespace {

// Four different schemes, so that a recorded activation tells which side of which set it came
// from. kLow and kHigh are the sides on mains, kOther belongs to neither side, and kBatteryLow
// appears only in the battery set.
constexpr Guid kLow = ParseGuid("{a1841308-3541-4fab-bc81-f71556f20b4a}");
constexpr Guid kHigh = ParseGuid("{381b4222-f694-41f0-9685-ff5bb260df2e}");
constexpr Guid kOther = ParseGuid("{8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c}");
constexpr Guid kBatteryLow = ParseGuid("{11111111-2222-3333-4444-555555555555}");

using Shown = PolicyView::Shown;
using Note = PolicyView::Note;

// A policy over fakes, started as the window starts it: 20 % and 75 %, a
// hold of 4 s in checks of 1 s, on mains, running.
struct Rig {
    // With `tells` false nothing is put in force, and the policy starts without word of what is.
    // The settings are filled before Start, and tests may still change them afterwards, as the
    // policy goes by the rig's own object.
    explicit Rig(bool tells = true, std::int32_t minTime = 4000, std::int32_t checksTime = 1000) {
        settings.FLowCpu = 20;
        settings.FHighCpu = 75;
        settings.FMinTime = minTime;
        settings.FChecksTime = checksTime;
        settings.LowScheme = kLow;
        settings.HighScheme = kHigh;
        system.tells = tells;
        // Neither side's scheme is in force at the start, although the policy counts the high side
        // as current.
        if (tells) system.Put(kOther);
        // The first baseline. A load is the difference between two snapshots, so this one lets the
        // very first tick measure.
        meter.SnapshotTimes();
        policy.Start(system.inForce, {}, {}, false, {}, false);
    }
    // One tick with `percent` load over the interval before it; returns
    // 'C' (counted down), 'B' (new baseline) or 'M' (measured).
    char Tick(std::uint64_t percent) {
        // The times and the clock move before the policy ticks, so that the tick sees an interval
        // that has just ended with this load.
        times.Advance(percent);
        system.now += settings.FChecksTime;
        const int calls = times.calls;
        const auto& readings = policy.Readings();
        // The stamp is compared and not the number of readings, because a full ring takes a new
        // reading without growing. -1 stands for no reading yet and differs from any stamp of the
        // clock.
        const std::int64_t last = readings.Size() > 0 ? readings.Newest().stampMs : -1;
        policy.Tick(settings.FChecksTime);
        if (readings.Size() > 0 && readings.Newest().stampMs != last) return 'M';
        // Times that were read without a new reading are a baseline. When they were not read at
        // all, the tick only counted the hold down.
        return times.calls != calls ? 'B' : 'C';
    }
    // Ticks at `percent` until one measures.
    void Measure(std::uint64_t percent) {
        // There is no limit on the ticks: this returns only once one of them measures, so the
        // policy must be in a state where that can happen.
        while (Tick(percent) != 'M') {
        }
    }
    // Another program puts `scheme` in force, and the system says so.
    const PolicyView& Elsewhere(const Guid& scheme, std::vector<SchemeHold> holds = {}) {
        system.Put(scheme);
        // Without `holds` the policy is told that no program holds a scheme, which also ends a
        // hold told before.
        return policy.InForceRead(system.inForce, std::move(holds), {});
    }
    // The system tells back what the last activation put in force.
    void ToldBack() { policy.InForceRead(system.inForce, {}, {}); }
    const Decision& Last() const { return policy.Decisions().Newest(); }
    // For reading only. Tests that cut a hold short write through policy.Run() instead.
    const RunState& run() const { return policy.Run(); }
    const PolicyView& view() const { return policy.View(); }

    // The order matters: members are built from top to bottom, the meter takes the times, and the
    // policy takes the settings, the meter and the system.
    Settings settings;
    FakeTimes times;
    FakeSystem system;
    LoadMeter meter{times};
    SwitchPolicy policy{settings, meter, system};
};

TEST(SwitchPolicy, OneSwitchByTheLoadAndBackAfterTheHold) {
    Rig rig;
    EXPECT_EQ(rig.Tick(80), 'M');
    EXPECT_TRUE(rig.system.activated.empty()) << "the high side counts as current from the start";
    EXPECT_EQ(rig.view().status, PolicyView::Status::Load);
    EXPECT_EQ(rig.view().load, 80);

    // 5 is below 20, so the low side is activated at once. The hold is 4000 ms in checks of 1000
    // ms, which makes 4 ticks.
    EXPECT_EQ(rig.Tick(5), 'M');
    ASSERT_EQ(rig.system.activated.size(), 1u);
    EXPECT_EQ(rig.system.activated[0], kLow);
    EXPECT_EQ(rig.run().FHoldTicks, 4);
    EXPECT_EQ(rig.view().shown, Shown::Low);
    EXPECT_EQ(rig.Last().reason, Reason::LoadBelow);
    EXPECT_TRUE(rig.Last().first);
    EXPECT_EQ(rig.Last().load, 5);
    EXPECT_EQ(rig.Last().threshold, 20);
    // No hold came before the first switch, so there is no waiting time to tell.
    EXPECT_EQ(rig.Last().afterHoldMs, 0);

    std::string timeline;
    // Four ticks at 1 % use up the hold, and the fifth is measured at 90 %. The fourth takes a new
    // baseline; measured from the switch on, the load would be (4 * 1 + 90) / 5, about 19 %, and
    // the high side would not be activated.
    for (int i = 0; i < 5; ++i) timeline += rig.Tick(i < 4 ? 1 : 90);
    EXPECT_EQ(timeline, "CCCBM");
    ASSERT_EQ(rig.system.activated.size(), 2u);
    EXPECT_EQ(rig.system.activated[1], kHigh);
    EXPECT_EQ(rig.view().shown, Shown::High);
    EXPECT_EQ(rig.Last().reason, Reason::LoadAbove);
    EXPECT_FALSE(rig.Last().first);
    EXPECT_EQ(rig.Last().load, 90) << "the load of the last interval only";
    EXPECT_EQ(rig.Last().threshold, 75);
    EXPECT_EQ(rig.Last().afterHoldMs, 4000) << "the switch came with the first measurement after the hold";
}

struct HoldRow {
    std::int32_t minTime, checksTime;
    std::int32_t hold;
    const char* timeline;  // ticks after the switching tick, up to the first measurement
};

class HoldTimeline : public ::testing::TestWithParam<HoldRow> {};

// A hold of n ticks, with n at least 1, gives n - 1 ticks that count down, one that takes the
// baseline and one that measures. A hold of zero or less measures on the very next tick.
TEST_P(HoldTimeline, CountsDownThenTakesABaselineThenMeasures) {
    const HoldRow& row = GetParam();
    Rig rig(true, row.minTime, row.checksTime);
    // The rig's baseline makes this tick a measurement, and 5 % starts the hold that the row is
    // about.
    ASSERT_EQ(rig.Tick(5), 'M');  // switches to low
    ASSERT_TRUE(rig.run().FLowActive);
    EXPECT_EQ(rig.run().FHoldTicks, row.hold);
    std::string timeline;
    // 50 % lies between the thresholds, so the measurement that ends the loop switches nothing.
    // The body has to run before the condition, as back() needs a character to look at.
    do timeline += rig.Tick(50);
    while (timeline.back() != 'M');
    EXPECT_EQ(timeline, row.timeline);
}

// The hold of 2 shows the pattern at its shortest with all three letters: one tick counts down,
// one takes the baseline, one measures. The negative minimum time gives -3, which is kept as it is
// and acts like no hold.
INSTANTIATE_TEST_SUITE_P(Holds, HoldTimeline,
                         ::testing::Values(HoldRow{4000, 1000, 4, "CCCBM"}, HoldRow{3000, 1500, 2, "CBM"},
                                           HoldRow{1000, 1000, 1, "BM"}, HoldRow{400, 1000, 0, "M"},
                                           HoldRow{-3000, 1000, -3, "M"}));

// 3000 / 2000 is 1.5 and becomes 2, 5000 / 2000 is 2.5 and becomes 2 as well, and 3000 / 2001 lies
// just under the half and becomes 1. A check time of zero or less cannot be divided by and gives
// 5. The largest minimum time with checks of 1 ms must come through without overflowing.
TEST(SwitchPolicy, HoldLengthRoundsHalvesToEven) {
    struct Row {
        std::int32_t minTime, checksTime, hold;
    } rows[] = {{4000, 1000, 4}, {3000, 2000, 2},  {5000, 2000, 2},   {7000, 2000, 4},
                {500, 1000, 0},  {1500, 1000, 2},  {20000, 500, 40},  {3000, 2001, 1},
                {4000, 0, 5},    {4000, -1000, 5}, {-2500, 1000, -2}, {2147483647, 1, 2147483647}};
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.minTime) + "/" + std::to_string(r.checksTime));
        EXPECT_EQ(SwitchPolicy::HoldLength(r.minTime, r.checksTime), r.hold);
    }
}

// Both comparisons are strict: 20 is not below 20 and 75 is not above 75. Either load is tried
// from either side, so the comparison that could switch is reached for both thresholds.
TEST(SwitchPolicy, ALoadEqualToAThresholdSwitchesNothing) {
    for (std::uint64_t load : {20u, 75u}) {
        for (bool low : {false, true}) {
            SCOPED_TRACE(std::to_string(load) + (low ? " low" : " high"));
            Rig rig;
            if (low) {
                // The high side counts as current at the start, so one click makes the low side
                // current.
                rig.policy.Click();
                // The click started a hold. Without clearing it the next tick would count down
                // instead of measuring.
                rig.policy.Run().FHoldTicks = 0;
            }
            // Counted after the click, which has itself activated a scheme.
            const std::size_t before = rig.system.activated.size();
            EXPECT_EQ(rig.Tick(load), 'M');
            EXPECT_EQ(rig.system.activated.size(), before);
            EXPECT_EQ(rig.run().FHoldTicks, 0);
        }
    }
}

// A click switches at once, also during a hold, and starts the hold again;
// the same scheme on both sides still alternates the sides.
TEST(SwitchPolicy, ClicksAlternateAndRestartTheHold) {
    Rig rig;
    // With one scheme on both sides, what is in force can no longer tell them apart. Only the
    // policy's own record of the side makes the clicks alternate.
    rig.settings.HighScheme = kLow;
    rig.policy.Click();
    EXPECT_EQ(rig.Tick(50), 'C');
    EXPECT_EQ(rig.Tick(50), 'C');
    EXPECT_EQ(rig.run().FHoldTicks, 2);
    // Comes with 2 of the 4 ticks left. It switches regardless of them, and the hold is back at 4.
    rig.policy.Click();
    EXPECT_FALSE(rig.run().FLowActive);
    EXPECT_EQ(rig.run().FHoldTicks, 4);
    EXPECT_EQ(rig.view().shown, Shown::High);
    // Both clicks ask the system, although the scheme was already in force at the second.
    EXPECT_EQ(rig.system.activated, (std::vector<Guid>{kLow, kLow}));
    EXPECT_EQ(rig.Last().reason, Reason::Click);
}

// Where the system tells what is in force, a refused side does not count
// as current: the next measurement tries again, each refusal in a row
// doubling the wait up to five minutes, and a success starts over.
TEST(SwitchPolicy, RefusalsBackOffToTheirCapAndASuccessResets) {
    Rig rig;
    rig.system.succeeds = false;
    std::vector<std::int32_t> holds;
    // The first refusal waits the plain hold of 4 ticks; the doubling begins with the next one.
    rig.Tick(5);
    holds.push_back(rig.run().FHoldTicks);
    EXPECT_EQ(rig.view().note, Note::LowRefused);
    EXPECT_EQ(rig.view().shown, Shown::None) << "what is in force is neither side's";
    EXPECT_EQ(rig.Last().result, Decision::Result::Refused);
    for (int i = 0; i < 8; ++i) {
        // Runs through the whole wait of the refusal before, up to the measurement that tries
        // again.
        rig.Measure(5);
        holds.push_back(rig.run().FHoldTicks);
        EXPECT_EQ(rig.Last().reason, Reason::Retry);
    }
    // With checks of 1 s a tick is a second. After 256 the doubling would give 512, which the cap
    // of five minutes cuts to 300, and there it stays.
    EXPECT_EQ(holds, (std::vector<std::int32_t>{4, 8, 16, 32, 64, 128, 256, 300, 300}));
    rig.system.succeeds = true;
    // The same load now succeeds, which ends the row of refusals and brings the wait back from 300
    // to 4.
    rig.Measure(5);
    EXPECT_EQ(rig.run().FHoldTicks, 4);
    EXPECT_EQ(rig.view().note, Note::None);
    EXPECT_EQ(rig.view().shown, Shown::Low);
    rig.system.succeeds = false;
    // 95 asks for the other side, still refused. That the wait is 4 shows that the count had
    // really started over.
    rig.Measure(95);
    EXPECT_EQ(rig.run().FHoldTicks, 4) << "the first refusal after a success waits the plain hold";
    EXPECT_EQ(rig.view().note, Note::HighRefused);
}

// Where the system tells nothing, a refusal changes no side: it counts as
// current, as it always did, and nothing is retried.
TEST(SwitchPolicy, WithoutWordOfWhatIsInForceARefusedSideCountsAsCurrent) {
    Rig rig(false);
    rig.system.succeeds = false;
    rig.Tick(5);
    EXPECT_EQ(rig.view().shown, Shown::Low);
    EXPECT_EQ(rig.view().note, Note::LowRefused);
    // The low side counts as current in spite of the refusal, so a second load under 20 finds
    // nothing to do.
    rig.Measure(5);
    // The one entry is the refused attempt: the fake records what was asked for, not what
    // succeeded.
    EXPECT_EQ(rig.system.activated.size(), 1u);
    EXPECT_EQ(rig.system.reads, 0) << "nothing to read";
}

// Another program's change, as the system tells it.
TEST(SwitchPolicy, OutsideChanges) {
    struct Row {
        const char* label;
        bool low;      // the side current before
        bool inHold;   // the change comes during the hold after the switch
        bool paused;   // the user paused before
        Guid put;      // what the other program puts in force
        Shown shown;   // the markers after it
        Note note;     // the note after it
        bool retakes;  // the next measurement outside the thresholds activates the side again
    } rows[] = {
        {"while_low", true, false, false, kOther, Shown::None, Note::Elsewhere, true},
        {"while_high", false, false, false, kOther, Shown::None, Note::Elsewhere, true},
        {"in_a_hold", true, true, false, kOther, Shown::None, Note::Elsewhere, true},
        {"paused_then_resumed", true, false, true, kOther, Shown::None, Note::Elsewhere, true},
        {"matching_the_other_side", true, false, false, kHigh, Shown::High, Note::Elsewhere, true},
        {"told_back_its_own", true, false, false, kLow, Shown::Low, Note::None, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        Rig rig;
        // Every row starts from a real switch to low with its hold of 4 ticks; the next lines bend
        // that into the row's own state.
        rig.Tick(5);  // low
        if (!r.low) rig.policy.Click();
        // Ends the hold without ticking, so that neither the clock nor the readings move.
        if (!r.inHold) rig.policy.Run().FHoldTicks = 0;
        if (r.paused) rig.policy.Pause(true);
        // Taken after the setup and right before the change, so that the checks below see the
        // effect of the change alone.
        const std::int32_t hold = rig.run().FHoldTicks;
        const std::size_t before = rig.system.activated.size();
        rig.Elsewhere(r.put);
        EXPECT_EQ(rig.view().shown, r.shown);
        EXPECT_EQ(rig.view().note, r.note);
        EXPECT_EQ(rig.system.activated.size(), before) << "nothing is undone at once";
        EXPECT_EQ(rig.run().FHoldTicks, hold) << "a hold goes on";
        if (r.note == Note::Elsewhere) EXPECT_EQ(rig.Last().reason, Reason::Elsewhere);
        if (r.paused) rig.policy.Pause(false);
        // Six ticks are enough for both cases. A hold still running measures at the fifth. Without
        // one, the first tick takes the side back, and the new hold lets the sixth measure, which
        // finds the side current and activates nothing more.
        for (int i = 0; i < 6; ++i) rig.Tick(r.low ? 5 : 95);
        // Exactly one activation where the side is taken back: the change is answered once and not
        // at every tick.
        EXPECT_EQ(rig.system.activated.size(), before + (r.retakes ? 1 : 0));
        if (r.retakes) {
            EXPECT_EQ(rig.Last().reason, Reason::TakeBack);
            EXPECT_EQ(rig.view().note, Note::None);
        }
    }
}

// The same change told twice is one change.
TEST(SwitchPolicy, AChangeToldAgainIsNotANewOne) {
    Rig rig;
    rig.Tick(5);
    rig.Elsewhere(kOther);
    const std::size_t decisions = rig.policy.Decisions().Size();
    // kOther is still in force, so this tells the very same change a second time. It must add no
    // line to the history.
    rig.ToldBack();
    EXPECT_EQ(rig.policy.Decisions().Size(), decisions);
}

// Its own activations undone: the third within two minutes stops switching
// until the pause action, a wake or a real change of the source.
TEST(SwitchPolicy, TheFightStopsAtTheThirdUndoWithinTwoMinutes) {
    struct Row {
        const char* label;
        // The undos lie a little further apart than the gap, as activating takes ticks too. With
        // 30 s the third comes 66 s after the first, with 50 s 106 s after it, both inside the two
        // minutes. With 90 s it is 186 s, and the first no longer counts.
        std::int64_t gapMs;  // between the undos
        bool stops;
    } rows[] = {{"three_within_a_minute", 30000, true},
                {"three_within_two_minutes", 50000, true},
                {"the_third_after_three_minutes", 90000, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        Rig rig;
        for (int undo = 0; undo < 3; ++undo) {
            // Low and high loads take turns, so each round asks for the side opposite to the last
            // one.
            rig.Measure(undo % 2 == 0 ? 5 : 95);  // activates the side the load asks for
            // The policy has to hear that its activation is in force before the next change can
            // count as undoing it.
            rig.ToldBack();
            // The gap lies between the activation and its undo, and the first round needs none. 50
            // % lets the time pass without a switch.
            if (undo > 0)
                for (std::int64_t t = 0; t < r.gapMs; t += 1000) rig.Tick(50);
            rig.Elsewhere(kOther);
        }
        EXPECT_EQ(rig.view().stopped, r.stops);
        EXPECT_EQ(rig.view().running, !r.stops);
        if (r.stops) {
            EXPECT_EQ(rig.view().status, PolicyView::Status::Fight);
            // The stop is told by the status itself, so the note about another program's change
            // would say it twice.
            EXPECT_EQ(rig.view().note, Note::None);
            EXPECT_EQ(rig.Last().reason, Reason::FightStop);
        }
    }
}

TEST(SwitchPolicy, AFightStopEndsByThePauseActionAWakeOrARealChangeOfSource) {
    struct Row {
        const char* label;
        // The two events that put a battery in play and the wake also activate a side at once. The
        // pause action merely resumes and leaves the choice to the load.
        int event;  // 0 pause action, 1 wake, 2 unplugged, 3 charge only, 4 battery comes
        bool resumes;
        std::size_t activations;  // at the event
    } rows[] = {{"pause_action", 0, true, 0},
                {"wake", 1, true, 1},
                {"unplugged", 2, true, 1},
                {"charge_only", 3, false, 0},
                {"a_battery_comes", 4, true, 1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        Rig rig;
        // The same three undos without a gap; they lie seconds apart, well inside the window.
        for (int undo = 0; undo < 3; ++undo) {
            rig.Measure(undo % 2 == 0 ? 5 : 95);
            rig.ToldBack();
            rig.Elsewhere(kOther);
        }
        ASSERT_TRUE(rig.view().stopped);
        const std::size_t before = rig.system.activated.size();
        switch (r.event) {
            case 0:
                rig.policy.Pause(true);  // the action's check mark flipped
                break;
            case 1:
                rig.policy.Woke({});
                break;
            case 2:
                // The first value says that there is a battery, the second that the machine runs
                // on it.
                rig.policy.SourceRead({true, true});
                break;
            case 3:
                // The same source as at the start. A reading that changes nothing about it must
                // not end the stop.
                rig.policy.SourceRead({});
                break;
            case 4:
                // Still on mains, but now with a battery, and that counts as a real change.
                rig.policy.SourceRead({true, false});
                break;
        }
        EXPECT_EQ(rig.view().stopped, !r.resumes);
        EXPECT_EQ(rig.view().running, r.resumes);
        EXPECT_FALSE(rig.view().paused) << "the pause action resumes, it does not pause";
        EXPECT_EQ(rig.system.activated.size(), before + r.activations);
        // Checked only where the event activated something; otherwise the newest decision is still
        // the stop.
        if (r.activations > 0) EXPECT_EQ(rig.Last().reason, r.event == 1 ? Reason::Wake : Reason::Source);
    }
}

// A hold stops the switches by the load; its going leaves neither side
// current, so that the load takes its side again.
TEST(SwitchPolicy, AnotherProgramsHoldStopsTheLoadUntilItGoes) {
    Rig rig;
    rig.Tick(5);
    // Without this the ticks below could be quiet because of the policy's own hold, and the test
    // would prove nothing about the other program's.
    rig.policy.Run().FHoldTicks = 0;
    rig.Elsewhere(kHigh, {{"org.example.Game", "performance", "playing"}});
    EXPECT_TRUE(rig.view().held);
    EXPECT_EQ(rig.view().shown, Shown::High);
    EXPECT_EQ(rig.view().note, Note::None) << "the hold's own note says it";
    ASSERT_EQ(rig.view().holds.size(), 1u);
    EXPECT_EQ(rig.view().holds[0].holder, "org.example.Game");
    const std::size_t before = rig.system.activated.size();
    // Loads beyond both thresholds in turn. With either side current, one of them would switch if
    // the load still decided.
    for (int i = 0; i < 5; ++i) rig.Tick(i % 2 ? 5 : 95);
    rig.policy.Woke({});
    EXPECT_EQ(rig.system.activated.size(), before) << "neither the load nor a wake ends another's hold";
    EXPECT_EQ(rig.view().status, PolicyView::Status::Load) << "the load is still measured";

    // The scheme stays the same and only the hold is gone. The low side does not become current
    // again by that, although it was before.
    rig.Elsewhere(kHigh);
    EXPECT_FALSE(rig.view().held);
    // The next tick already measures, as the end of another program's hold starts no hold of the
    // policy's own.
    rig.Tick(5);
    EXPECT_EQ(rig.system.activated.size(), before + 1);
    EXPECT_EQ(rig.Last().reason, Reason::TakeBack);
}

TEST(SwitchPolicy, APlanSetByPolicyIsNeverAskedFor) {
    Rig rig;
    // Starts the rig's policy a second time, now with the flag that the plan is set by policy.
    rig.policy.Start(rig.system.inForce, {}, {}, true, {}, false);
    EXPECT_EQ(rig.view().note, Note::Policy);
    // The load, the click and the wake would each activate a scheme without the lock.
    rig.Tick(5);
    rig.policy.Click();
    rig.policy.Woke({});
    EXPECT_TRUE(rig.system.activated.empty());
    EXPECT_EQ(rig.view().note, Note::Policy);
    // What was not asked for is still recorded, with a result of its own, so the history can tell
    // why nothing happened.
    EXPECT_EQ(rig.Last().result, Decision::Result::Locked);
}

// The reason each activation carries, by the event that made it.
TEST(SwitchPolicy, EachActivationSaysWhy) {
    struct Row {
        const char* label;
        // A plain function pointer is enough, since the lambdas capture nothing and get the rig as
        // an argument.
        void (*events)(Rig&);
        Reason reason;
        bool battery;
    } rows[] = {
        {"load_below", [](Rig& r) { r.Tick(5); }, Reason::LoadBelow, false},
        {"load_above",
         [](Rig& r) {
             r.Tick(5);
             r.Measure(90);
         },
         Reason::LoadAbove, false},
        {"click", [](Rig& r) { r.policy.Click(); }, Reason::Click, false},
        {"wake",
         [](Rig& r) {
             r.Tick(5);
             r.policy.Woke({});
         },
         Reason::Wake, false},
        {"unplugged",
         [](Rig& r) {
             r.Tick(5);
             r.policy.SourceRead({true, true});
         },
         Reason::Source, true},
        {"woke_unplugged",
         [](Rig& r) {
             r.Tick(5);
             // The wake finds another power source. The change of source is the reason given then,
             // and not the wake.
             r.policy.Woke({true, true});
         },
         Reason::Source, true},
        {"retry",
         [](Rig& r) {
             // The first attempt has to be refused and the second to succeed, so that the newest
             // decision is the repeated one.
             r.system.succeeds = false;
             r.Tick(5);
             r.system.succeeds = true;
             r.Measure(5);
         },
         Reason::Retry, false},
        {"take_back",
         [](Rig& r) {
             r.Tick(5);
             r.Elsewhere(kOther);
             r.Measure(5);
         },
         Reason::TakeBack, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        Rig rig;
        // The battery set is a copy of the mains set that differs in its low scheme alone. An
        // activated kBatteryLow therefore proves that the battery set was used.
        rig.settings.Battery = rig.settings.Mains();
        rig.settings.Battery.LowScheme = kBatteryLow;
        rig.settings.BatteryStored = true;
        r.events(rig);
        ASSERT_GT(rig.policy.Decisions().Size(), 0u);
        EXPECT_EQ(rig.Last().reason, r.reason);
        EXPECT_EQ(rig.Last().battery, r.battery);
        // The scheme in the history must be the one the system was really asked for.
        EXPECT_EQ(rig.Last().scheme, rig.system.activated.back());
        if (r.battery) EXPECT_EQ(rig.system.activated.back(), kBatteryLow) << "the battery set's scheme";
        EXPECT_EQ(rig.Last().stampMs, rig.system.now);
    }
}

// The rings keep the newest, in order, once full.
TEST(SwitchPolicy, TheHistoryKeepsTheNewestDecisionsAndReadings) {
    Rig rig(true, 0);  // no hold: every tick measures
    // Ten ticks more than the ring holds, so the oldest readings must have been pushed out. The
    // loads cross a threshold at each tick, which gives a decision at each tick too, apart from
    // the first: 95 asks for the high side, already current.
    for (std::size_t i = 0; i < SwitchPolicy::kReadings + 10; ++i) rig.Tick(i % 2 ? 5 : 95);
    const auto& readings = rig.policy.Readings();
    ASSERT_EQ(readings.Size(), SwitchPolicy::kReadings);
    EXPECT_EQ(readings.Newest().stampMs, rig.system.now);
    // With one reading a second, the oldest one kept lies kReadings - 1 seconds before the newest.
    EXPECT_EQ(readings[0].stampMs,
              rig.system.now - static_cast<std::int64_t>(SwitchPolicy::kReadings - 1) * 1000);
    for (std::size_t i = 1; i < readings.Size(); ++i) ASSERT_LT(readings[i - 1].stampMs, readings[i].stampMs);
    const auto& decisions = rig.policy.Decisions();
    ASSERT_EQ(decisions.Size(), SwitchPolicy::kDecisions);
    EXPECT_EQ(decisions.Newest().stampMs, rig.system.now);
    // A reading keeps the marker of its moment as a single byte, taken after the switch that its
    // own load caused.
    EXPECT_EQ(readings.Newest().shown, static_cast<std::uint8_t>(rig.view().shown));
}

// ---- program rules ---------------------------------------------------------

RuleVerdict RuleFor(const char* program, SchemeSide side, RuleWhen when = RuleWhen::InFront) {
    // The leading true says that a rule applies. The program comes first among the parameters but
    // last in the verdict.
    return {true, side, when, program};
}

// One step of a rule's story: a measurement at a load, a verdict of the
// rules, a click, the pause, another program's change or hold.
struct RuleStep {
    // Elsewhere is another program's change alone; HeldElsewhere is the same change with a hold
    // that lasts to the end of the story.
    enum Op { Measure, Ticks, Rules, Click, Pause, Resume, Elsewhere, HeldElsewhere } op;
    // Used by Measure and Ticks only, just as the verdict below is used by Rules only.
    std::uint64_t load = 50;
    RuleVerdict verdict = {};
};
RuleStep MeasureAt(std::uint64_t load) {
    return {RuleStep::Measure, load};
}
// Ticks at `load` for the hold and more: whatever the load may switch, it has.
RuleStep TicksAt(std::uint64_t load) {
    return {RuleStep::Ticks, load};
}
RuleStep Verdict(RuleVerdict v) {
    return {RuleStep::Rules, 50, std::move(v)};
}
RuleStep NoRule() {
    // An empty verdict tells the policy that no rule applies any longer.
    return {RuleStep::Rules, 50, {}};
}

struct RuleRow {
    const char* label;
    std::vector<RuleStep> steps;
    // Refused attempts would be listed here as well, but no story lets the system refuse.
    std::vector<Guid> activated;  // every activation, in order
    bool decides;                 // a rule decides at the end
    Reason last;                  // the reason of the last decision
};

class RuleStory : public ::testing::TestWithParam<RuleRow> {};

// Plays the steps on a fresh rig and lets the system answer after each. The list of activations
// shows what won at each point, and the last decision shows why.
TEST_P(RuleStory, ActivatesTheRulesSideOnceAndWhatWinsOverItWins) {
    const RuleRow& row = GetParam();
    Rig rig;
    // Lives outside the loop because later answers must repeat the hold; an empty list would tell
    // the policy that it had ended.
    std::vector<SchemeHold> holds;  // another program's, once it holds
    for (const RuleStep& step : row.steps) {
        switch (step.op) {
            case RuleStep::Measure:
                rig.Measure(step.load);
                break;
            case RuleStep::Ticks:
                // A hold of 4 measures at the fifth tick and, should that switch, again at the
                // tenth. Twelve ticks therefore leave room for a switch and for one back.
                for (int i = 0; i < 12; ++i) rig.Tick(step.load);
                break;
            case RuleStep::Rules:
                rig.policy.RulesRead(step.verdict);
                break;
            case RuleStep::Click:
                rig.policy.Click();
                break;
            case RuleStep::Pause:
                rig.policy.Pause(true);
                break;
            case RuleStep::Resume:
                rig.policy.Pause(false);
                break;
            case RuleStep::Elsewhere:
                rig.Elsewhere(kOther);
                break;
            case RuleStep::HeldElsewhere:
                holds = {{"app", "performance", "build"}};
                rig.Elsewhere(kOther, holds);
                break;
        }
        // The system tells back what each step put in force.
        if (step.op != RuleStep::Elsewhere && step.op != RuleStep::HeldElsewhere)
            rig.policy.InForceRead(rig.system.inForce, holds, {});
    }
    EXPECT_EQ(rig.system.activated, row.activated);
    EXPECT_EQ(rig.view().RuleDecides(), row.decides);
    ASSERT_GT(rig.policy.Decisions().Size(), 0u);
    EXPECT_EQ(rig.Last().reason, row.last);
    // Only a rule's decision carries a program. It must agree with the rule that the view names at
    // the end.
    if (row.last == Reason::Rule) {
        EXPECT_STREQ(rig.Last().program, rig.view().rule.program.c_str());
        EXPECT_EQ(rig.Last().when, rig.view().rule.when);
        EXPECT_EQ(rig.Last().side, rig.view().rule.side);
    }
}

const RuleVerdict kGame = RuleFor("blender", SchemeSide::High);
// The same side as kGame but another program, so a change of the program can be told from a change
// of the side.
const RuleVerdict kOtherGame = RuleFor("game", SchemeSide::High, RuleWhen::Running);
const RuleVerdict kReader = RuleFor("reader", SchemeSide::Low);

// In the first row the rule activates high although that side counts as current, since kOther is
// what is in force. The rows with a click go by the verdict: after low, high and the click's low,
// a load of 95 changes nothing while the verdict stays, but kOtherGame brings high back though it
// asks for the same side. A row that ends paused or held keeps LoadBelow as its last reason,
// because the rule has not acted yet.
INSTANTIATE_TEST_SUITE_P(
    SwitchPolicy, RuleStory,
    ::testing::Values(
        RuleRow{"at_the_start_its_side_is_activated_though_counted_current",
                {Verdict(kGame)},
                {kHigh},
                true,
                Reason::Rule},
        RuleRow{"in_front_it_activates_once_and_the_load_switches_nothing",
                {MeasureAt(5), Verdict(kGame), TicksAt(5), TicksAt(95), TicksAt(5)},
                {kLow, kHigh},
                true,
                Reason::Rule},
        RuleRow{"a_low_rule_under_a_high_load", {Verdict(kReader), TicksAt(95)}, {kLow}, true, Reason::Rule},
        RuleRow{"during_the_loads_hold_it_switches_at_once",
                {MeasureAt(5), Verdict(kGame)},
                {kLow, kHigh},
                true,
                Reason::Rule},
        RuleRow{"once_none_applies_the_load_decides_again",
                {MeasureAt(5), Verdict(kGame), NoRule(), TicksAt(5)},
                {kLow, kHigh, kLow},
                false,
                Reason::LoadBelow},
        RuleRow{"paused_nothing_and_the_resume_activates_it",
                {MeasureAt(5), {RuleStep::Pause}, Verdict(kGame)},
                {kLow},
                false,
                Reason::LoadBelow},
        RuleRow{"paused_then_resumed",
                {MeasureAt(5), {RuleStep::Pause}, Verdict(kGame), {RuleStep::Resume}, TicksAt(5)},
                {kLow, kHigh},
                true,
                Reason::Rule},
        RuleRow{"another_programs_hold_wins",
                {MeasureAt(5), {RuleStep::HeldElsewhere}, Verdict(kGame), TicksAt(5)},
                {kLow},
                false,
                Reason::LoadBelow},
        RuleRow{"a_click_lasts_while_the_verdict_stays",
                {MeasureAt(5), Verdict(kGame), {RuleStep::Click}, TicksAt(95)},
                {kLow, kHigh, kLow},
                false,
                Reason::Click},
        RuleRow{"a_click_lasts_until_a_rules_program_changes",
                {MeasureAt(5), Verdict(kGame), {RuleStep::Click}, TicksAt(95), Verdict(kOtherGame)},
                {kLow, kHigh, kLow, kHigh},
                true,
                Reason::Rule},
        RuleRow{"another_programs_change_is_taken_back_for_the_rule",
                {Verdict(kGame), {RuleStep::Elsewhere}, TicksAt(5)},
                {kHigh, kHigh},
                true,
                Reason::Rule},
        RuleRow{"from_one_rule_to_the_other_side",
                {Verdict(kGame), Verdict(kReader)},
                {kHigh, kLow},
                true,
                Reason::Rule}),
    [](const auto& info) { return std::string(info.param.label); });

// Once no rule applies the side stays for the set's minimum time, as after
// a switch, before the load decides.
TEST(SwitchPolicy, TheRulesEndHoldsTheSideForTheMinimumTime) {
    Rig rig;
    rig.policy.RulesRead(kGame);
    // A load of 5 would ask for low, so these ticks also show that the load has no say while the
    // rule applies.
    for (int i = 0; i < 8; ++i) rig.Tick(5);  // the rule's own hold is long over
    ASSERT_EQ(rig.system.activated, (std::vector<Guid>{kHigh}));
    // Activates nothing but starts a hold of 4 ticks, so that the side does not flip the moment
    // the program is gone.
    rig.policy.RulesRead({});
    // The loop ends with the switch, or after ten ticks if none comes, so a failure shows as a
    // wrong timeline and not as a test that hangs.
    std::string timeline;
    while (rig.system.activated.size() == 1 && timeline.size() < 10) timeline += rig.Tick(5);
    EXPECT_EQ(timeline, "CCCBM");
    EXPECT_EQ(rig.system.activated.back(), kLow);
    // The new hold is told in the history like one after a switch: 4 ticks of 1000 ms.
    EXPECT_EQ(rig.Last().afterHoldMs, 4000);
}

// The history keeps the program's name within its bytes, never cutting a
// character in two.
TEST(SwitchPolicy, ARulesLongNameIsCutOnACharacter) {
    Rig rig;
    std::string name(kKeptProgramName - 1, 'a');
    // The character's two bytes stand at kKeptProgramName - 1 and right after it, and the kept
    // text must contain neither. The escape ends before the "r", as that is no hexadecimal digit;
    // a letter from a to f would be read into it.
    name += "\xC3\xA4rger";  // the two bytes of an umlaut across the edge
    rig.policy.RulesRead(RuleFor(name.c_str(), SchemeSide::High));
    EXPECT_EQ(std::string(rig.Last().program), std::string(kKeptProgramName - 1, 'a'));
    // The other side, so that a new decision is made. Nothing of the long name may show behind the
    // short one.
    rig.policy.RulesRead(RuleFor("short", SchemeSide::Low));
    EXPECT_STREQ(rig.Last().program, "short");
}

std::uint64_t SeedFromEnvironment() {
    const char* s = std::getenv("KVL_SEED");
    // The variable is read as a decimal number, and text that is not a number gives the seed 0.
    // Without the variable each run gets a new seed.
    return s ? std::strtoull(s, nullptr, 10) : std::random_device{}();
}

// Every kind of event at random, with the rules checked after each.
TEST(SwitchPolicy, ARandomRunOfEveryEventKeepsTheRules) {
    const std::uint64_t seed = SeedFromEnvironment();
    // Puts the seed into every failure message, so that a failing run can be repeated by setting
    // KVL_SEED.
    SCOPED_TRACE("KVL_SEED=" + std::to_string(seed));
    std::mt19937_64 random(seed);
    // Both ends are included. The standard does not fix how the distribution uses the generator,
    // so a seed repeats its run only with the same standard library.
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    Rig rig;
    rig.settings.Battery = rig.settings.Mains();
    // 6 s against 4 s on mains, so that a hold taken from the wrong set can fall short of the one
    // expected below.
    rig.settings.Battery.FMinTime = 6000;
    rig.settings.Battery.LowScheme = kBatteryLow;
    rig.settings.BatteryStored = true;
    // About one run in five has the plan set by policy and checks that nothing is ever asked for.
    const bool locked = pick(0, 4) == 0;
    rig.policy.Start(rig.system.inForce, {}, {}, locked, {}, false);
    // The test's own count of undos, kept apart from the policy's so that the two can be compared.
    std::vector<std::int64_t> undone;  // when the program's activations were undone
    std::string recent;                // the last events, for a failure's message
    int failures = 0;
    auto check = [&](bool ok, const char* rule, int step) {
        // After eleven failures nothing more is reported and the loop ends, so one broken rule
        // does not flood the output.
        if (ok || failures > 10) return;
        ++failures;
        ADD_FAILURE() << rule << " at step " << step << " after" << recent;
    };
    for (int step = 0; step < 200000 && failures <= 10; ++step) {
        // A copy, because the rules below compare the state before the event with the one after
        // it.
        const PolicyView before = rig.view();
        const bool heldBefore = rig.run().FHeld;
        const std::size_t activations = rig.system.activated.size();
        // A number from 0 to 99, so the limits below read as percentages: 80 ticks, 4 clicks, 2
        // pauses, 1 wake, 2 changes of source, 4 changes by another program, 2 holds, 3 flips of
        // success and 2 repeated answers.
        const int action = pick(0, 99);
        bool clicked = false;
        // Cuts the front off at the first space from position 40 on, so that what remains begins
        // with a whole event.
        if (recent.size() > 120) recent.erase(0, recent.find(' ', 40));
        recent += ' ';
        // These limits must match those of the branches below, or a failure's message would name
        // the wrong events.
        recent += action < 80   ? 'T'
                  : action < 84 ? 'C'
                  : action < 86 ? 'P'
                  : action < 87 ? 'W'
                  : action < 89 ? 'S'
                  : action < 93 ? 'E'
                  : action < 95 ? 'H'
                  : action < 98 ? 'R'
                                : 'B';
        if (action < 80) {
            if (!rig.view().running) continue;  // the timer is stopped
            // Three ticks in four lie beyond a threshold, at 0 to 19 or 76 to 100, to make
            // switches frequent. The fourth may be anything, the thresholds themselves included.
            rig.Tick(static_cast<std::uint64_t>(pick(0, 3) ? (pick(0, 1) ? pick(0, 19) : pick(76, 100))
                                                           : pick(0, 100)));
        } else if (action < 84) {
            rig.policy.Click();
            // A click may switch even while paused, held or stopped, so the three rules about
            // activations leave it out.
            clicked = true;
        } else if (action < 86) {
            rig.policy.Pause(!rig.view().paused);
        } else if (action < 87) {
            rig.policy.Woke({pick(0, 1) == 1, pick(0, 1) == 1});
        } else if (action < 89) {
            rig.policy.SourceRead({pick(0, 1) == 1, pick(0, 1) == 1});
        } else if (action < 93) {
            // Another program's change: was it one of the program's own activations undone?
            const Guid put = pick(0, 2) == 0 ? kOther : pick(0, 1) ? kLow : kHigh;
            recent += put == kOther ? 'o' : put == kLow ? 'l' : 'h';
            // Counts a change when the scheme really differs and the policy was running, unheld
            // and sure of its side. The list may hold more than the policy counts, as the check
            // below only asks that a stop had enough undos behind it.
            if (rig.system.inForce.plan != put && !rig.run().FSideUnknown && rig.run().FRunning &&
                !rig.run().FHeld)
                undone.push_back(rig.system.now);
            rig.Elsewhere(put);
        } else if (action < 95) {
            std::vector<SchemeHold> holds;
            if (pick(0, 1)) holds.push_back({"org.example.Holder", "performance", ""});
            // The scheme in force stays the same; only a hold begins, goes on or ends.
            rig.policy.InForceRead(rig.system.inForce, holds, {});
        } else if (action < 98) {
            rig.system.succeeds = !rig.system.succeeds;
        } else {
            rig.ToldBack();
        }
        // A refused attempt counts as well, since the fake records it too.
        const bool activated = rig.system.activated.size() != activations;
        if (activated) {
            rig.ToldBack();
            recent += '!';
        }  // the system tells of every change, the program's own too
        const PolicyView& v = rig.view();
        if (!clicked) {
            check(!activated || !before.paused, "no activation while paused", step);
            check(!activated || !heldBefore, "no activation while held", step);
            // An event may end the stop and activate at once, as a wake does. It is wrong only if
            // the policy was stopped before and still is afterwards.
            check(!activated || !before.stopped || !v.stopped, "no activation while stopped", step);
        }
        check(!locked || rig.system.activated.empty(), "nothing asked while a policy sets the plan", step);
        check(!(v.paused && v.running) && !(v.stopped && v.running), "paused or stopped, nothing runs", step);
        // Looks only at the moment of stopping, since the undos leave the window while the stop
        // lasts.
        if (v.stopped && !before.stopped) {
            // Inside this block the name means a count and hides the string of events. The message
            // still shows the events, as check() captured the string.
            std::size_t recent = 0;
            for (const std::int64_t t : undone) recent += rig.system.now - t <= SwitchPolicy::kFightWindowMs;
            check(recent >= SwitchPolicy::kFightUndos, "it stops only at the third undo within two minutes",
                  step);
            // The undos that led to this stop are used up; the next stop must have its own.
            undone.clear();
        }
        // What is in force tells where "Active" goes.
        if (v.shown != Shown::None && rig.system.inForce.known && !locked) {
            // The set that applies now, for battery or for mains, because the same marker stands
            // for different schemes in the two.
            const SchemeSet& set = rig.policy.InForce();
            const Guid& side = v.shown == Shown::Low ? set.LowScheme : set.HighScheme;
            check(rig.system.inForce.plan == side, "\"Active\" only beside the scheme in force", step);
        }
        // A wake is left out because it is not held to this rule, and so is a refused attempt. The
        // hold may be longer than the set's but not shorter.
        if (activated && rig.system.succeeds && rig.Last().reason != Reason::Wake) {
            const SchemeSet& set = rig.policy.InForce();
            check(rig.run().FHoldTicks >= SwitchPolicy::HoldLength(set.FMinTime, set.FChecksTime),
                  "the hold never shorter than the set's", step);
        }
        if (activated)
            check(rig.Last().scheme == rig.system.activated.back() && rig.Last().stampMs == rig.system.now,
                  "each activation is in the history", step);
    }
    // The broken rules were reported where they happened; this adds their number at the end.
    EXPECT_EQ(failures, 0);
}

}  // namespace
}  // namespace kvl::test
