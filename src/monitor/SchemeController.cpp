/*
 * Each timer tick either counts down the hold or measures the load, shows it and compares it with
 * the thresholds of the set in force. A switch sets the hold, activates the side's scheme and
 * passes the answer to AfterActivation, which may lengthen that hold, before the view hears the
 * result. Resume and SourceChanged activate the current side's scheme again instead of choosing
 * one. The side, the hold and the held flag live in the shared RunState.
 */
#include "monitor/SchemeController.h"

#include <charconv>
#include <cstring>

#include "platform/Rounding.h"

namespace kvl {

std::string_view FormatPercent(char (&buffer)[48], std::string_view prefix, std::int32_t value) noexcept {
    std::memcpy(buffer, prefix.data(), prefix.size());  // callers pass short literals
    // One byte is kept back for the percent sign. No terminator is written, and the returned view
    // lasts only until the buffer is reused.
    char* end = std::to_chars(buffer + prefix.size(), buffer + sizeof buffer - 1, value).ptr;
    *end++ = '%';
    return std::string_view(buffer, static_cast<std::size_t>(end - buffer));
}

std::int32_t SchemeController::HoldLength(std::int32_t minTime, std::int32_t checksTime) noexcept {
    if (checksTime <= 0) return 5;
    // A tie goes to the even number: 2500 / 1000 gives 2, 3500 / 1000 gives 4. A result of 0 means
    // no hold, so the next tick measures.
    return RoundHalfEvenLow32(static_cast<long double>(minTime) / static_cast<long double>(checksTime));
}

void SchemeController::RefreshTimerTimer() {
    // The last tick of a hold only takes a baseline, so the next measurement leaves out the load
    // during the hold. A hold of 5 skips five ticks and the sixth measures.
    if (run_.FHoldTicks == 1) {
        meter_.SnapshotTimes();
        run_.FHoldTicks = 0;
        return;
    }
    if (run_.FHoldTicks >= 2) {
        --run_.FHoldTicks;
        return;
    }
    meter_.Measure();
    char buffer[48];
    if (view_.MainWindowVisible())
        view_.SetLabelCpu(FormatPercent(buffer, "Current CPU Load ", meter_.CpuLoad));
    view_.SetTrayTooltip(FormatPercent(buffer, "CPU: ", meter_.CpuLoad));
    if (run_.FHeld) return;  // another program holds a scheme
    const SchemeSet& set = InForce();
    // Both comparisons are strict: a load equal to a threshold, or between the two, keeps the
    // side.
    if (meter_.CpuLoad > set.FHighCpu)
        SwitchToHigh();
    else if (meter_.CpuLoad < set.FLowCpu)
        SwitchToLow();
}

// Whether the scheme could be activated changes nothing here: the state, the
// markers and the icon follow the switch either way, and only the answer is
// passed on, last, for the view to show.
void SchemeController::SwitchToHigh() {
    if (!run_.FLowActive && !run_.FSideUnknown) return;
    const SchemeSet& set = InForce();
    // Set before AfterActivation, which uses this value as the base for its doubling.
    run_.FHoldTicks = HoldLength(set.FMinTime, set.FChecksTime);
    const bool activated = activator_.Activate(set.HighScheme);
    switched_ = true;
    run_.FLowActive = false;
    AfterActivation(activated);
    view_.SetMarkers(" ", "Active");
    view_.SetActiveSide(SchemeSide::High);
    view_.SetActivationResult(SchemeSide::High, activated);
}

void SchemeController::SwitchToLow() {
    if (run_.FLowActive && !run_.FSideUnknown) return;
    const SchemeSet& set = InForce();
    run_.FHoldTicks = HoldLength(set.FMinTime, set.FChecksTime);
    run_.FLowActive = true;
    view_.SetMarkers("Active", " ");
    const bool activated = activator_.Activate(set.LowScheme);
    switched_ = true;
    AfterActivation(activated);
    view_.SetActiveSide(SchemeSide::Low);
    view_.SetActivationResult(SchemeSide::Low, activated);
}

// Neither while another program holds a scheme: activating one would end
// its hold.
void SchemeController::Resume() {
    if (!run_.FRunning || !switched_ || run_.FHeld) return;
    const SchemeSide side = run_.FLowActive ? SchemeSide::Low : SchemeSide::High;
    const SchemeSet& set = InForce();
    const bool activated = activator_.Activate(run_.FLowActive ? set.LowScheme : set.HighScheme);
    AfterActivation(activated);
    meter_.SnapshotTimes();
    view_.SetActivationResult(side, activated);
}

void SchemeController::SourceChanged() {
    if (!run_.FRunning || !switched_ || run_.FHeld) return;
    const SchemeSide side = run_.FLowActive ? SchemeSide::Low : SchemeSide::High;
    const SchemeSet& set = InForce();
    run_.FHoldTicks = HoldLength(set.FMinTime, set.FChecksTime);
    const bool activated = activator_.Activate(run_.FLowActive ? set.LowScheme : set.HighScheme);
    AfterActivation(activated);
    view_.SetActivationResult(side, activated);
}

void SchemeController::AfterActivation(bool activated) {
    if (activated) {
        refusals_ = 0;
        run_.FSideUnknown = false;
        return;
    }
    if (!activator_.TellsInForce()) {
        run_.FSideUnknown = false;  // as it always was: the side counts as current
        return;
    }
    run_.FSideUnknown = true;
    ++refusals_;
    // With checks of 1000 ms the longest wait is 300 ticks. A base hold of 5 then gives 5, 10, 20
    // and so on up to 160, and the seventh refusal in a row, at 320, is cut to 300. A base hold
    // already longer than the limit is kept.
    const std::int32_t checks = InForce().FChecksTime > 0 ? InForce().FChecksTime : 1000;
    const std::int32_t longest = kLongestRetryMs / checks;
    std::int32_t hold = run_.FHoldTicks > 0 ? run_.FHoldTicks : 1;
    for (int i = 1; i < refusals_ && hold < longest; ++i) hold *= 2;
    run_.FHoldTicks = hold < longest ? hold : (longest > run_.FHoldTicks ? longest : run_.FHoldTicks);
}

void SchemeController::ToggleScheme() {
    // Goes by the last side chosen, even when it no longer counts as current, and waits for
    // neither a running hold nor another program's.
    if (run_.FLowActive)
        SwitchToHigh();
    else
        SwitchToLow();
}

}  // namespace kvl
