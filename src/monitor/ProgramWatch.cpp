/*
 * Turns a list of program rules into one verdict from two inputs: the index of the rule that
 * matches the window in front, and a count of processes for each "running" rule. SetRules resets
 * both and fills them again, while FrontChanged and Look each refresh one. The paths that read
 * something new end in Decide, which compares its result with the stored verdict and reports
 * whether it differs. Rules are known by their index, so both inputs hold only for the current
 * list.
 */
#include "monitor/ProgramWatch.h"

#include <algorithm>
#include <utility>

namespace kvl {

bool ProgramWatch::SetRules(std::vector<ProgramRule> rules, std::function<void()> frontChanged) {
    rules_ = std::move(rules);
    const bool front = std::any_of(rules_.begin(), rules_.end(),
                                   [](const ProgramRule& r) { return r.when == RuleWhen::InFront; });
    running_ = std::any_of(rules_.begin(), rules_.end(),
                           [](const ProgramRule& r) { return r.when == RuleWhen::Running; });
    if (front && !following_) {
        port_.FollowFront(std::move(frontChanged));
        following_ = true;
    } else if (!front) {
        Stop();
    }
    // The rules' indices changed: every process is named again.
    seen_.clear();
    // One slot per rule, because Look and Decide index it by the rule's place in the list.
    runningOf_.assign(rules_.size(), 0);
    frontRule_ = -1;
    if (following_) frontRule_ = RuleOf(port_.Front().name, RuleWhen::InFront);
    if (running_) return Look();
    // Runs even with an empty list, so that a verdict from the old rules is withdrawn.
    return Decide();
}

void ProgramWatch::Stop() {
    if (!following_) return;
    following_ = false;
    frontRule_ = -1;
    port_.FollowFront({});
}

bool ProgramWatch::FrontChanged() {
    if (!following_) return false;
    frontRule_ = RuleOf(port_.Front().name, RuleWhen::InFront);
    return Decide();
}

// Only the first match is returned, so a later rule for the same program and the same `when` has
// no effect, even if it asks for the other side.
std::int32_t ProgramWatch::RuleOf(const std::string& name, RuleWhen when) {
    if (name.empty()) return -1;
    for (std::size_t i = 0; i < rules_.size(); ++i)
        if (rules_[i].when == when && port_.SameName(rules_[i].name, name))
            return static_cast<std::int32_t>(i);
    return -1;
}

// Both lists ascend by id: one pass keeps what was seen, names what is new
// and drops what ended.
bool ProgramWatch::Look() {
    if (!running_) return false;
    // A failed read counts as no processes: the running rules stop applying, and the next good
    // read names every process again.
    if (!port_.Processes(ids_)) ids_.clear();
    std::sort(ids_.begin(), ids_.end());
    next_.clear();
    std::fill(runningOf_.begin(), runningOf_.end(), 0);
    std::size_t old = 0;
    // With 4, 9, 12 seen and 4, 12, 15 read, 4 and 12 keep their rule, 9 is passed over and only
    // 15 is named.
    for (std::size_t i = 0; i < ids_.size(); ++i) {
        const std::uint32_t id = ids_[i];
        if (i > 0 && ids_[i - 1] == id) continue;
        while (old < seen_.size() && seen_[old].id < id) ++old;
        Seen seen{id, -1};
        if (old < seen_.size() && seen_[old].id == id)
            seen = seen_[old];
        else
            seen.rule = RuleOf(port_.ImageOf(id).name, RuleWhen::Running);
        if (seen.rule >= 0) ++runningOf_[static_cast<std::size_t>(seen.rule)];
        next_.push_back(seen);
    }
    seen_.swap(next_);
    return Decide();
}

// High wins over low; among rules of one side, the first listed.
bool ProgramWatch::Decide() {
    RuleVerdict verdict;
    for (const SchemeSide side : {SchemeSide::High, SchemeSide::Low}) {
        for (std::size_t i = 0; i < rules_.size() && !verdict.applies; ++i) {
            const ProgramRule& rule = rules_[i];
            if (rule.side != side) continue;
            const bool applies = rule.when == RuleWhen::InFront ? frontRule_ == static_cast<std::int32_t>(i)
                                                                : runningOf_[i] > 0;
            if (!applies) continue;
            verdict.applies = true;
            verdict.side = side;
            verdict.when = rule.when;
            verdict.program = rule.name;
        }
        if (verdict.applies) break;
    }
    // The program's name is compared too, so moving to another rule of the same side can count as
    // a change.
    if (verdict == verdict_) return false;
    verdict_ = std::move(verdict);
    return true;
}

std::vector<IProgramWatchPort::Image> ProgramWatch::RunningPrograms() {
    std::vector<std::uint32_t> ids;
    std::vector<IProgramWatchPort::Image> images;
    if (!port_.Processes(ids)) return images;
    for (const std::uint32_t id : ids) {
        IProgramWatchPort::Image image = port_.ImageOf(id);
        if (image.name.empty()) continue;
        const bool known = std::any_of(images.begin(), images.end(), [&](const IProgramWatchPort::Image& i) {
            return port_.SameName(i.name, image.name);
        });
        if (!known) images.push_back(std::move(image));
    }
    // Plain string order, which puts "Zoom" before "calc".
    std::sort(
        images.begin(), images.end(),
        [](const IProgramWatchPort::Image& a, const IProgramWatchPort::Image& b) { return a.name < b.name; });
    return images;
}

}  // namespace kvl
