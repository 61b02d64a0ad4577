// What the user's program rules say now: which rule's program owns the
// window in front or runs, and so which side it asks for. It follows the
// window in front by the system's events and looks at the processes once a
// check, naming only those new since the last look; while no rule needs
// either, it asks nothing of the system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/SharedState.h"
#include "platform/SystemPorts.h"

namespace kvl {

// The rule that decides, or none.
struct RuleVerdict {
    bool applies = false;
    SchemeSide side = SchemeSide::High;
    RuleWhen when = RuleWhen::InFront;
    std::string program;  // the rule's name

    friend bool operator==(const RuleVerdict&, const RuleVerdict&) = default;
};

class ProgramWatch : NonCopyable {
public:
    explicit ProgramWatch(IProgramWatchPort& port) noexcept : port_(port) {}
    ~ProgramWatch() { Stop(); }

    // The rules to follow from now on. The window in front is followed
    // while an "in front" rule exists (`frontChanged` is told of each
    // change), and the processes are looked at once now while a "running"
    // rule does. True when the verdict changed.
    bool SetRules(std::vector<ProgramRule> rules, std::function<void()> frontChanged);
    // The system said the window in front changed: true when the verdict did.
    bool FrontChanged();
    // One look at the processes, where a "running" rule exists (else nothing
    // is asked): true when the verdict changed.
    bool Look();
    // Stops following the window in front.
    void Stop();

    const RuleVerdict& Verdict() const noexcept { return verdict_; }
    const std::vector<ProgramRule>& Rules() const noexcept { return rules_; }
    bool FollowsFront() const noexcept { return following_; }
    bool LooksAtProcesses() const noexcept { return running_; }
    // The programs that run now, by file name, each once, in the order of
    // their names: the dialog's pick. Asks the system each time.
    std::vector<IProgramWatchPort::Image> RunningPrograms();

private:
    struct Seen {
        std::uint32_t id;
        std::int32_t rule;  // the first "running" rule whose program it is, or -1
    };
    std::int32_t RuleOf(const std::string& name, RuleWhen when);
    // The verdict from what is in front and what runs; true when it changed.
    bool Decide();

    IProgramWatchPort& port_;
    std::vector<ProgramRule> rules_;
    bool following_ = false;  // a follower is set with the port
    bool running_ = false;    // a "running" rule exists
    std::int32_t frontRule_ = -1;
    std::vector<Seen> seen_;               // by id, ascending
    std::vector<Seen> next_;               // the next look's, its storage kept
    std::vector<std::uint32_t> ids_;       // its storage kept
    std::vector<std::int32_t> runningOf_;  // processes of each rule
    RuleVerdict verdict_;
};

// How many bytes of a rule's program name the history keeps.
inline constexpr std::size_t kKeptProgramName = 47;

}  // namespace kvl
