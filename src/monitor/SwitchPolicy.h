// The rules of switching in one place. Everything that happens is told to
// the policy as an event in the program's words; after each it gives back
// one value that says all the window and the tray show, and it keeps the
// last decisions and readings with the reason of each. It owns the run-time
// state of switching; nothing else writes it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "monitor/LoadMeter.h"
#include "monitor/ProgramWatch.h"
#include "platform/SharedState.h"
#include "platform/SystemPorts.h"

namespace kvl {

// What the policy asks of the system.
class ISwitchSystem {
public:
    virtual ~ISwitchSystem() = default;
    // False when the scheme could not be activated.
    virtual bool Activate(const Guid& scheme) = 0;
    // Whether `scheme` is a power mode (which counts as in force only while
    // a mode is), not a plan.
    virtual bool IsPowerMode(const Guid& scheme) const = 0;
    // The scheme in force now, after a refusal.
    virtual ActiveScheme ReadInForce() = 0;
    // Wall-clock milliseconds, for the stamps of the history.
    virtual std::int64_t NowMs() = 0;
};

// A fixed ring that keeps the last N entries; adding never allocates.
template <typename T, std::size_t N>
class Ring {
public:
    static constexpr std::size_t kCapacity = N;
    void Add(const T& item) noexcept {
        items_[(first_ + count_) % N] = item;
        if (count_ < N)
            ++count_;
        else
            first_ = (first_ + 1) % N;
    }
    std::size_t Size() const noexcept { return count_; }
    // 0 is the oldest kept.
    const T& operator[](std::size_t i) const noexcept { return items_[(first_ + i) % N]; }
    const T& Newest() const noexcept { return (*this)[count_ - 1]; }

private:
    std::array<T, N> items_{};
    std::size_t first_ = 0, count_ = 0;
};

// Why the policy activated a scheme, or what it saw.
enum class Reason : std::uint8_t {
    LoadAbove,  // the load passed the high threshold
    LoadBelow,  // the load fell below the low threshold
    Click,      // by hand
    Wake,       // the machine woke: the side held is activated again
    Source,     // the power source changed: the new set's scheme of the side held
    Retry,      // the system refused the side's scheme before
    TakeBack,   // another program changed the scheme; the load takes its side back
    Elsewhere,  // seen, not done: another program changed the scheme in force
    FightStop,  // seen: another program keeps undoing the switches, so switching stopped
    Rule,       // a rule's program came to the front or runs (or its side was taken back)
};

// One decision, as the history keeps it.
struct Decision {
    std::int64_t stampMs = 0;
    Reason reason = Reason::Click;
    SchemeSide side = SchemeSide::Low;  // the side activated (not for what was seen)
    enum class Result : std::uint8_t { Activated, Refused, Locked, Seen } result = Result::Activated;
    bool battery = false;          // the battery set was in force
    bool first = false;            // the first activation since the start
    std::int16_t load = 0;         // the load that decided (LoadAbove, LoadBelow, TakeBack, Retry)
    std::int16_t threshold = 0;    // the threshold it passed
    std::int32_t afterHoldMs = 0;  // the hold that had just ended before the measurement, or 0
    Guid scheme{};                 // the scheme asked for; for what was seen, the plan (or mode) in force
    RuleWhen when = RuleWhen::InFront;        // with Reason::Rule
    char program[kKeptProgramName + 1] = {};  // with Reason::Rule: the rule's program, cut to fit
};

// One measured load, as the history's graph shows it.
struct Reading {
    std::int64_t stampMs = 0;
    std::int8_t load = 0, low = 0, high = 0;  // percent; the thresholds of the set in force
    std::uint8_t shown = 0;                   // PolicyView::Shown
};

// Everything the window and the tray show, as values.
struct PolicyView {
    // The status line's first line and the tooltip's text.
    enum class Status : std::uint8_t { Calculating, Paused, Load, Fight };
    // Where the "Active" markers go, and the icon: the side that counts as
    // in force, or none.
    enum class Shown : std::uint8_t { None, Low, High };
    // The note after the load, until the next activation.
    enum class Note : std::uint8_t { None, LowRefused, HighRefused, Policy, Elsewhere };

    Status status = Status::Calculating;
    std::int32_t load = 0;  // with Status::Load
    Shown shown = Shown::None;
    Note note = Note::None;
    bool running = false;  // the load is checked: the timer runs
    bool paused = false;   // the user's pause
    bool stopped = false;  // stopped by a fight, until the pause action, a wake or a change of source
    bool held = false;     // another program holds a scheme
    bool lockedByPolicy = false;
    PowerSource source;      // as last read
    bool onBattery = false;  // the battery set is in force
    // Other programs' holds, the first one named, and the daemon's degradation.
    std::vector<SchemeHold> holds;
    std::string degraded;
    // What the program rules say, and whether a click overrode it since.
    RuleVerdict rule;
    bool byHand = false;

    // Whether a rule decides the side now, which the notes tell: the pause,
    // a stop for a fight, the policy and another program's hold win over it.
    bool RuleDecides() const noexcept {
        return rule.applies && !byHand && running && !held && !lockedByPolicy;
    }
};

class SwitchPolicy : NonCopyable {
public:
    static constexpr std::size_t kDecisions = 256;
    static constexpr std::size_t kReadings = 1200;  // ten minutes at the fastest checks
    // This many undos of its own activations within kFightWindowMs stop it.
    static constexpr int kFightUndos = 3;
    static constexpr std::int64_t kFightWindowMs = 120000;
    // The longest wait between two tries of a scheme the system keeps refusing.
    static constexpr std::int32_t kLongestRetryMs = 300000;

    SwitchPolicy(const Settings& settings, LoadMeter& meter, ISwitchSystem& system) noexcept
        : settings_(settings), meter_(meter), system_(system) {}

    // The start: what is in force (recorded only: the first switch goes by
    // the load), the holds, whether a policy sets the plan, the source and
    // the user's stored pause.
    const PolicyView& Start(const ActiveScheme& inForce, std::vector<SchemeHold> holds, std::string degraded,
                            bool lockedByPolicy, PowerSource source, bool paused);
    // One tick of the timer, `elapsedMs` after the last.
    const PolicyView& Tick(std::int32_t elapsedMs);
    // The manual switch to the other side.
    const PolicyView& Click();
    // The pause action: `paused` is its check mark. Stopped by a fight, it
    // resumes instead, and the view says it is not paused.
    const PolicyView& Pause(bool paused);
    // The machine woke, on the source read now.
    const PolicyView& Woke(PowerSource now);
    // The system says the source may have changed; `now` as read.
    const PolicyView& SourceRead(PowerSource now);
    // The system says what is in force may have changed: as read now, with
    // the holds and the degradation.
    const PolicyView& InForceRead(const ActiveScheme& now, std::vector<SchemeHold> holds,
                                  std::string degraded);
    // What the program rules say changed. While a rule applies, its side is
    // activated and the load switches nothing; once none does, the side is
    // held for the set's minimum time, then the load decides again. A click
    // overrides a rule until its verdict changes.
    const PolicyView& RulesRead(RuleVerdict verdict);

    const PolicyView& View() const noexcept { return view_; }
    // The set of the power source in force.
    const SchemeSet& InForce() const noexcept { return settings_.For(run_.OnBattery); }
    RunState& Run() noexcept { return run_; }
    const RunState& Run() const noexcept { return run_; }
    const Ring<Decision, kDecisions>& Decisions() const noexcept { return decisions_; }
    const Ring<Reading, kReadings>& Readings() const noexcept { return readings_; }
    // Whether a side's scheme was activated since the start.
    bool Switched() const noexcept { return switched_; }

    // FMinTime / FChecksTime rounded half to even; 5 when FChecksTime <= 0.
    static std::int32_t HoldLength(std::int32_t minTime, std::int32_t checksTime) noexcept;

private:
    // Why neither side counts as current.
    enum class Unknown : std::uint8_t { No, Refused, Elsewhere, Source };
    // `evenIfCurrent`: also where the side counts as current already.
    void SwitchTo(SchemeSide side, Reason reason, bool evenIfCurrent = false);
    // The rule's side, where it is not the side current.
    void FollowRule();
    // The side held activated again (a wake, a change of source).
    // False when nothing was activated: paused, before any switch, or held.
    bool ActivateAgain(Reason reason, bool restartHold);
    // Each refusal in a row doubles the hold before the next try, where the
    // system tells what is in force; after one, what is in force is read.
    void AfterActivation(SchemeSide side, bool activated);
    PolicyView::Shown SideInForce(const ActiveScheme& scheme) const;
    void ShowSide(SchemeSide side) noexcept {
        view_.shown = side == SchemeSide::Low ? PolicyView::Shown::Low : PolicyView::Shown::High;
    }
    // The set in force changed and its scheme could not be activated now
    // (paused): the next measurement outside the thresholds activates it.
    void SetChangedUnder();
    void TakeHolds(std::vector<SchemeHold> holds, std::string degraded);
    void SideUnknown(Unknown why) noexcept {
        run_.FSideUnknown = true;
        unknown_ = why;
    }
    void StopForAFight();
    void ResumeAfterAFight();
    void Record(Decision decision);
    void RecordSeen(Reason reason);

    const Settings& settings_;
    LoadMeter& meter_;
    ISwitchSystem& system_;
    RunState run_;
    PolicyView view_;
    bool switched_ = false;
    int refusals_ = 0;  // refused activations in a row, where the system tells what is in force
    Unknown unknown_ = Unknown::No;
    ActiveScheme lastSeen_;              // the scheme in force as last read
    std::int64_t clockMs_ = 0;           // the time the ticks have counted
    std::int64_t undos_[kFightUndos]{};  // when its last activations were undone, oldest first
    int undoCount_ = 0;
    std::int32_t holdEndedMs_ = 0;  // the hold that ended with the last baseline, until the next measurement
    // The decision being made, filled in as it goes.
    Decision pending_;
    Ring<Decision, kDecisions> decisions_;
    Ring<Reading, kReadings> readings_;
};

}  // namespace kvl
