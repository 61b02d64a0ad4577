#include "monitor/SwitchPolicy.h"

#include <algorithm>
#include <utility>

#include "platform/Rounding.h"

namespace kvl {

std::int32_t SwitchPolicy::HoldLength(std::int32_t minTime, std::int32_t checksTime) noexcept {
    if (checksTime <= 0) return 5;
    return RoundHalfEvenLow32(static_cast<long double>(minTime) / static_cast<long double>(checksTime));
}

const PolicyView& SwitchPolicy::Start(const ActiveScheme& inForce, std::vector<SchemeHold> holds,
                                      std::string degraded, bool lockedByPolicy, PowerSource source,
                                      bool paused) {
    view_.source = source;
    run_.OnBattery = view_.onBattery = source.onBattery;  // the battery set is in force from the start
    // Told from the start: no switch will change the plan, however the load goes.
    view_.lockedByPolicy = lockedByPolicy;
    if (lockedByPolicy) view_.note = PolicyView::Note::Policy;
    lastSeen_ = inForce;
    TakeHolds(std::move(holds), std::move(degraded));
    run_.FRunning = true;
    return Pause(paused);
}

const PolicyView& SwitchPolicy::Tick(std::int32_t elapsedMs) {
    clockMs_ += elapsedMs;
    if (run_.FHoldTicks == 1) {
        meter_.SnapshotTimes();
        run_.FHoldTicks = 0;
        holdEndedMs_ = InForce().FMinTime;
        return view_;
    }
    if (run_.FHoldTicks >= 2) {
        --run_.FHoldTicks;
        return view_;
    }
    meter_.Measure();
    const std::int32_t load = meter_.CpuLoad;
    view_.status = PolicyView::Status::Load;
    view_.load = load;
    const SchemeSet& set = InForce();
    const std::int32_t afterHold = std::exchange(holdEndedMs_, 0);
    if (!run_.FHeld && view_.RuleDecides()) {
        pending_ = {};
        pending_.load = static_cast<std::int16_t>(load);
        FollowRule();
    } else if (!run_.FHeld && !view_.rule.applies) {  // another program's hold stops the switches by the load
        const bool wasUnknown = run_.FSideUnknown;
        const Reason again = unknown_ == Unknown::Refused  ? Reason::Retry
                             : unknown_ == Unknown::Source ? Reason::Source
                                                           : Reason::TakeBack;
        pending_ = {};
        pending_.load = static_cast<std::int16_t>(load);
        pending_.afterHoldMs = afterHold;
        if (load > set.FHighCpu) {
            pending_.threshold = static_cast<std::int16_t>(set.FHighCpu);
            SwitchTo(SchemeSide::High, wasUnknown ? again : Reason::LoadAbove);
        } else if (load < set.FLowCpu) {
            pending_.threshold = static_cast<std::int16_t>(set.FLowCpu);
            SwitchTo(SchemeSide::Low, wasUnknown ? again : Reason::LoadBelow);
        }
    }
    Reading reading;
    reading.stampMs = system_.NowMs();
    reading.load = static_cast<std::int8_t>(load < 0 ? 0 : load > 100 ? 100 : load);
    reading.low = static_cast<std::int8_t>(set.FLowCpu);
    reading.high = static_cast<std::int8_t>(set.FHighCpu);
    reading.shown = static_cast<std::uint8_t>(view_.shown);
    readings_.Add(reading);
    return view_;
}

const PolicyView& SwitchPolicy::Click() {
    pending_ = {};
    SwitchTo(run_.FLowActive ? SchemeSide::High : SchemeSide::Low, Reason::Click);
    if (view_.rule.applies) view_.byHand = true;
    return view_;
}

const PolicyView& SwitchPolicy::RulesRead(RuleVerdict verdict) {
    if (verdict == view_.rule) return view_;
    const bool decided = view_.RuleDecides();
    view_.rule = std::move(verdict);
    view_.byHand = false;
    if (view_.RuleDecides()) {
        pending_ = {};
        FollowRule();
    } else if (decided && !view_.rule.applies && run_.FRunning) {
        // The side stays for the minimum time, as after a switch.
        const SchemeSet& set = InForce();
        run_.FHoldTicks = std::max(run_.FHoldTicks, HoldLength(set.FMinTime, set.FChecksTime));
    }
    return view_;
}

void SwitchPolicy::FollowRule() {
    const RuleVerdict& rule = view_.rule;
    pending_.when = rule.when;
    const std::size_t kept = std::min(rule.program.size(), kKeptProgramName);
    std::size_t cut = kept;
    // Cut on a character's first byte, never inside a UTF-8 sequence.
    if (kept < rule.program.size())
        while (cut > 0 && (static_cast<unsigned char>(rule.program[cut]) & 0xC0) == 0x80) --cut;
    rule.program.copy(pending_.program, cut);
    pending_.program[cut] = '\0';
    // Before any switch the high side only counts as current: a rule asks
    // for its side to be in force.
    SwitchTo(rule.side, Reason::Rule, !switched_);
}

// Whether the scheme could be activated changes nothing here: the state, the
// markers and the icon follow the switch either way; a refusal then shows
// what is in force, where the system tells it.
void SwitchPolicy::SwitchTo(SchemeSide side, Reason reason, bool evenIfCurrent) {
    const bool low = side == SchemeSide::Low;
    if (run_.FLowActive == low && !run_.FSideUnknown && !evenIfCurrent)
        return;  // the side is current already
    const SchemeSet& set = InForce();
    run_.FHoldTicks = HoldLength(set.FMinTime, set.FChecksTime);
    run_.FLowActive = low;
    const Guid& scheme = low ? set.LowScheme : set.HighScheme;
    const bool activated = !view_.lockedByPolicy && system_.Activate(scheme);
    pending_.reason = reason;
    pending_.side = side;
    pending_.scheme = scheme;
    pending_.first = !switched_;
    switched_ = true;
    ShowSide(side);
    AfterActivation(side, activated);
}

// Neither while another program holds a scheme: activating one would end
// its hold.
bool SwitchPolicy::ActivateAgain(Reason reason, bool restartHold) {
    if (!run_.FRunning || !switched_ || run_.FHeld) return false;
    const SchemeSide side = run_.FLowActive ? SchemeSide::Low : SchemeSide::High;
    const SchemeSet& set = InForce();
    if (restartHold) run_.FHoldTicks = HoldLength(set.FMinTime, set.FChecksTime);
    const Guid& scheme = run_.FLowActive ? set.LowScheme : set.HighScheme;
    const bool activated = !view_.lockedByPolicy && system_.Activate(scheme);
    pending_ = {};
    pending_.reason = reason;
    pending_.side = side;
    pending_.scheme = scheme;
    ShowSide(side);  // the side counts as current again, as after a switch
    AfterActivation(side, activated);
    return true;
}

void SwitchPolicy::AfterActivation(SchemeSide side, bool activated) {
    pending_.stampMs = system_.NowMs();
    pending_.battery = run_.OnBattery;
    pending_.result = view_.lockedByPolicy ? Decision::Result::Locked
                      : activated          ? Decision::Result::Activated
                                           : Decision::Result::Refused;
    Record(pending_);
    if (activated) {
        refusals_ = 0;
        run_.FSideUnknown = false;
        unknown_ = Unknown::No;
    } else if (!lastSeen_.known) {
        run_.FSideUnknown = false;  // the side counts as current: nothing tells otherwise
        unknown_ = Unknown::No;
    } else {
        SideUnknown(Unknown::Refused);
        ++refusals_;
        const std::int32_t checks = InForce().FChecksTime > 0 ? InForce().FChecksTime : 1000;
        const std::int32_t longest = kLongestRetryMs / checks;
        std::int32_t hold = run_.FHoldTicks > 0 ? run_.FHoldTicks : 1;
        for (int i = 1; i < refusals_ && hold < longest; ++i) hold *= 2;
        run_.FHoldTicks = hold < longest ? hold : (longest > run_.FHoldTicks ? longest : run_.FHoldTicks);
    }
    using Note = PolicyView::Note;
    if (view_.lockedByPolicy) {
        view_.note = Note::Policy;
        return;
    }
    view_.note = activated ? Note::None : side == SchemeSide::Low ? Note::LowRefused : Note::HighRefused;
    if (!activated && lastSeen_.known) {
        lastSeen_ = system_.ReadInForce();
        if (lastSeen_.known) view_.shown = SideInForce(lastSeen_);
    }
}

void SwitchPolicy::Record(Decision decision) {
    decisions_.Add(decision);
}

// What another program put in force, as last read: the mode where one is told.
void SwitchPolicy::RecordSeen(Reason reason) {
    Decision seen;
    seen.stampMs = system_.NowMs();
    seen.reason = reason;
    seen.result = Decision::Result::Seen;
    seen.battery = run_.OnBattery;
    seen.scheme = lastSeen_.modes == ActiveScheme::Mode::Told ? lastSeen_.mode : lastSeen_.plan;
    Record(seen);
}

const PolicyView& SwitchPolicy::Pause(bool paused) {
    if (std::exchange(view_.stopped, false)) paused = false;  // stopped by a fight: it resumes
    view_.paused = paused;
    run_.FRunning = view_.running = !paused;
    if (run_.FRunning) meter_.SnapshotTimes();  // paused time is not measured
    view_.status = run_.FRunning ? PolicyView::Status::Calculating : PolicyView::Status::Paused;
    return view_;
}

void SwitchPolicy::StopForAFight() {
    view_.stopped = true;
    undoCount_ = 0;
    run_.FRunning = view_.running = false;
    view_.note = PolicyView::Note::None;
    view_.status = PolicyView::Status::Fight;
    RecordSeen(Reason::FightStop);
}

void SwitchPolicy::ResumeAfterAFight() {
    if (view_.stopped) Pause(false);
}

// The source may have changed while the machine slept, without a word.
const PolicyView& SwitchPolicy::Woke(PowerSource now) {
    ResumeAfterAFight();
    view_.source = now;
    if (now.onBattery == run_.OnBattery) {
        if (ActivateAgain(Reason::Wake, false)) meter_.SnapshotTimes();  // the time asleep is not measured
        return view_;
    }
    run_.OnBattery = view_.onBattery = now.onBattery;
    if (!ActivateAgain(Reason::Source, true)) SetChangedUnder();
    if (run_.FRunning) meter_.SnapshotTimes();
    return view_;
}

// The system says so also when only the battery's charge changed: only a
// change of the mains or of the battery's presence is a change of source.
// After a fight, any such change resumes, and the side held is activated.
const PolicyView& SwitchPolicy::SourceRead(PowerSource now) {
    if (now == view_.source) return view_;
    const bool stopped = view_.stopped;
    ResumeAfterAFight();
    view_.source = now;
    const bool changed = now.onBattery != run_.OnBattery;
    run_.OnBattery = view_.onBattery = now.onBattery;
    if ((changed || stopped) && !ActivateAgain(Reason::Source, true) && changed) SetChangedUnder();
    return view_;
}

// The markers follow what is in force, of the new set. No side is the
// program's before any switch; while held, the hold's going leaves none.
void SwitchPolicy::SetChangedUnder() {
    if (!switched_) return;
    if (!run_.FHeld) SideUnknown(Unknown::Source);
    if (lastSeen_.known) view_.shown = SideInForce(lastSeen_);
}

// A hold stops the switches by the load until it is released; the scheme
// then in force is the daemon's choice, so neither side counts as current.
void SwitchPolicy::TakeHolds(std::vector<SchemeHold> holds, std::string degraded) {
    const bool wasHeld = run_.FHeld;
    run_.FHeld = view_.held = !holds.empty();
    if (wasHeld && !run_.FHeld) SideUnknown(Unknown::Elsewhere);
    view_.holds = std::move(holds);
    view_.degraded = std::move(degraded);
}

// Told for the program's own activations too, and where the system sends
// the scheme in force at registration: a side held whose scheme is in force
// is told back, not changed.
const PolicyView& SwitchPolicy::InForceRead(const ActiveScheme& now, std::vector<SchemeHold> holds,
                                            std::string degraded) {
    TakeHolds(std::move(holds), std::move(degraded));
    const bool same = now == lastSeen_;
    lastSeen_ = now;
    if (!now.known || !switched_) return view_;
    const PolicyView::Shown side = SideInForce(now);
    const PolicyView::Shown current = run_.FLowActive ? PolicyView::Shown::Low : PolicyView::Shown::High;
    if (view_.stopped) {
        // Stopped, it only follows what the others put in force (a click
        // may have made a side current meanwhile).
        if (side != current) SideUnknown(Unknown::Elsewhere);
        view_.shown = side;
        return view_;
    }
    if (run_.FHeld) {
        // The hold's profile: no undo of the program's, the hold's note says it.
        SideUnknown(Unknown::Elsewhere);
        view_.shown = side;
        return view_;
    }
    if (!run_.FSideUnknown && side == current) return view_;
    if (!run_.FSideUnknown && run_.FRunning) {
        // Its own activation undone, while it switches.
        if (undoCount_ == kFightUndos) {
            for (int i = 1; i < kFightUndos; ++i) undos_[i - 1] = undos_[i];
            --undoCount_;
        }
        undos_[undoCount_++] = clockMs_;
        if (undoCount_ == kFightUndos && clockMs_ - undos_[0] <= kFightWindowMs) {
            SideUnknown(Unknown::Elsewhere);
            view_.shown = side;
            StopForAFight();
            return view_;
        }
    } else if (run_.FSideUnknown && same) {
        return view_;  // nothing new since the last read
    }
    SideUnknown(Unknown::Elsewhere);
    view_.shown = side;
    view_.note = PolicyView::Note::Elsewhere;
    RecordSeen(Reason::Elsewhere);
    return view_;
}

PolicyView::Shown SwitchPolicy::SideInForce(const ActiveScheme& scheme) const {
    // A mode counts only where one is in force; where the system does not
    // tell which, only the plan can show another program's change.
    const auto inForce = [&](const Guid& id) {
        if (!system_.IsPowerMode(id)) return scheme.plan == id;
        switch (scheme.modes) {
            case ActiveScheme::Mode::Told:
                return scheme.mode == id;
            case ActiveScheme::Mode::Untold:
                return true;
            case ActiveScheme::Mode::None:
                break;
        }
        return false;
    };
    const SchemeSet& set = InForce();
    const bool low = inForce(set.LowScheme), high = inForce(set.HighScheme);
    using Shown = PolicyView::Shown;
    if (low && high) return run_.FLowActive ? Shown::Low : Shown::High;
    return low ? Shown::Low : high ? Shown::High : Shown::None;
}

}  // namespace kvl
