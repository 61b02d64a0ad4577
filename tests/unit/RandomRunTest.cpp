// A long seeded run of the real form on the in-memory backend, checked after
// every step against the rules of switching, holding and the sliders.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

#include "FormRig.h"

namespace kvl::test {
namespace {

// A failing run is repeated by putting the printed seed into the environment variable. Without it,
// each run draws a new seed.
std::uint64_t SeedFromEnvironment() {
    const char* s = std::getenv("KVL_SEED");
    return s ? std::strtoull(s, nullptr, 10) : std::random_device{}();
}

// The hold in whole ticks, by integer arithmetic: min / checks with halves to even.
std::int32_t ExpectedHold(std::int32_t minTime, std::int32_t checksTime) {
    // A check time of zero or less cannot be divided by, and the expected hold is then 5 ticks.
    if (checksTime <= 0) return 5;
    // Comparing twice the remainder with the divisor finds the half without fractions. For 5000 /
    // 2000 the quotient is 2 and the doubled remainder 2000, an exact half, so the even 2 stays;
    // for 7000 / 2000 the quotient is 3, also with an exact half, and becomes 4. The 64-bit type
    // keeps the doubling from overflowing.
    const std::int64_t q = minTime / checksTime, r2 = 2 * static_cast<std::int64_t>(minTime % checksTime);
    return static_cast<std::int32_t>(r2 > checksTime || (r2 == checksTime && q % 2 != 0) ? q + 1 : q);
}

TEST(RandomRun, AMillionTicksKeepEveryRule) {
    const std::uint64_t seed = SeedFromEnvironment();
    SCOPED_TRACE("KVL_SEED=" + std::to_string(seed));
    std::mt19937_64 random(seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };

    FormRig rig;
    TPowerCtrlForm& f = rig.Create();
    // References, not copies: each read below sees the form's state as it is after the latest
    // action.
    const Settings& s = f.S;
    const RunState& run = f.Run;
    std::size_t activations = 0;
    std::uint64_t ticks = 0;
    int failures = 0;
    auto check = [&](bool ok, const char* rule, std::uint64_t step) {
        // At most eleven failures are reported, since one broken rule could otherwise fail at
        // nearly every step that follows. The loop ends once that number is reached.
        if (ok || failures > 10) return;
        ++failures;
        ADD_FAILURE() << rule << " at step " << step;
    };

    // The loop counts ticks that ran, not steps, so time spent paused does not shorten the test.
    for (std::uint64_t step = 0; ticks < 1000000; ++step) {
        // Of 1000 equally likely numbers, 960 give a tick, 15 a tray click, 7 a pause click, 6
        // each a move of the low or high slider, and 3 each a move of the two time sliders.
        const int action = pick(0, 999);
        // The state before the action has to be saved here, because the action overwrites it and
        // the checks compare the two.
        const bool wasLow = run.FLowActive;
        const std::int32_t holdBefore = run.FHoldTicks;
        const int readingsBefore = rig.times.calls;
        bool switched = false;
        if (action < 960) {
            // A tick, when the timer runs, with a load biased to the edges.
            const int load = pick(0, 3) == 0 ? pick(0, 100) : (pick(0, 1) ? pick(0, 25) : pick(70, 100));
            rig.times.Advance(static_cast<std::uint64_t>(load));
            const bool running = f.RefreshTimer.Enabled();
            f.RefreshTimer.Fire();
            if (running) {
                ++ticks;
                const int readings = rig.times.calls - readingsBefore;
                // A hold of 3 runs 3, 2, 1, 0. The first two ticks take no reading, the third
                // takes the baseline, and the fourth is the first whose load can switch. Without
                // that baseline, the first measurement would cover the whole hold instead of one
                // interval.
                if (holdBefore >= 2)
                    check(readings == 0 && run.FHoldTicks == holdBefore - 1, "a hold counts down", step);
                if (holdBefore == 1)
                    check(readings == 1 && run.FHoldTicks == 0, "a hold ends with a baseline", step);
                if (holdBefore <= 0) check(readings == 1, "outside a hold every tick measures", step);
                if (holdBefore <= 0 && f.Meter.CpuLoad != load)
                    check(false, "the measurement covers the last interval", step);
                // A tick may or may not switch, so this is observed; for a tray click, it is set
                // to true as a demand that the checks after the actions then test.
                switched = run.FLowActive != wasLow;
                if (holdBefore > 0) check(!switched, "no switch during a hold", step);
                // Measured, the load switches to the other side exactly when
                // it passes that side's threshold.
                if (holdBefore <= 0)
                    check(switched == (wasLow ? load > s.FHighCpu : load < s.FLowCpu),
                          "the load switches where it says", step);
                // The high threshold stays above the low one, so a load that passed it cannot also
                // be under the low threshold. One comparison therefore settles which side must be
                // active.
                if (switched)
                    check(run.FLowActive == (load < s.FLowCpu), "the switch follows the load", step);
            } else {
                // Firing a stopped timer must have no effect: no reading is taken and the hold
                // does not count down.
                check(rig.times.calls == readingsBefore && run.FHoldTicks == holdBefore,
                      "no tick while paused", step);
            }
        } else if (action < 975) {
            // A click switches whatever the hold, the load or the pause, and no condition is
            // tested before it.
            f.theTrayIcon.Click();
            switched = true;
        } else if (action < 982) {
            f.ButtonPause.Click();
            // The checked state is read after the click, so the same two checks serve for pausing
            // and for resuming.
            check(f.RefreshTimer.Enabled() == !f.PauseAction.Checked(), "pause stops the timer", step);
            check(f.LabelCPU.Caption() == (f.PauseAction.Checked() ? "Paused." : "Calculating."),
                  "pause text", step);
        } else if (action < 988) {
            f.TrackBarLow.UserMoved(pick(0, 100));
        } else if (action < 994) {
            f.TrackBarHigh.UserMoved(pick(0, 100));
        } else if (action < 997) {
            f.TrackBarTime.UserMoved(pick(2000, 21000));
        } else {
            f.TrackBarChecks.UserMoved(pick(400, 2100));
            check(f.RefreshTimer.Interval() == s.FChecksTime, "the timer follows the check time", step);
        }

        if (switched) {
            // From here on, a switch by load and one by click are held to the same rules. Each
            // starts a fresh hold, computed from the settings in force at that moment.
            check(run.FLowActive != wasLow, "a toggle always switches", step);
            check(rig.power.activated.size() == activations + 1, "one platform call per switch", step);
            if (rig.power.activated.size() == activations + 1)
                check(rig.power.activated.back() == (run.FLowActive ? s.LowScheme : s.HighScheme),
                      "the scheme of its side", step);
            check(run.FHoldTicks == ExpectedHold(s.FMinTime, s.FChecksTime), "the hold length", step);
            check(f.theTrayIcon.Icon() == (run.FLowActive ? TrayIconKind::Low : TrayIconKind::High),
                  "the icon", step);
        } else {
            // Pausing and moving sliders must leave the platform alone, even when a new threshold
            // puts the last load on the other side.
            check(rig.power.activated.size() == activations, "no platform call without a switch", step);
        }
        activations = rig.power.activated.size();
        check(f.TrackBarHigh.Position() >= f.TrackBarLow.Position() + kThresholdGap,
              "high stays the gap above low", step);
        // The fields are compared with where the sliders ended up, not with the value asked for,
        // so a move that was limited or that pushed the other slider is covered too.
        check(s.FLowCpu == f.TrackBarLow.Position() && s.FHighCpu == f.TrackBarHigh.Position() &&
                  s.FMinTime == f.TrackBarTime.Position() && s.FChecksTime == f.TrackBarChecks.Position(),
              "fields equal the slider positions", step);
        if (failures > 10) break;
        // The list and its count are reset together. The checks need only their difference, and a
        // million ticks would otherwise leave a long list in memory.
        rig.power.activated.clear();
        activations = 0;
    }
    EXPECT_EQ(failures, 0);
}

}  // namespace
}  // namespace kvl::test
