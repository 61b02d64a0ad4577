// A small dialog of its own that edits the program rules: the rules as a
// list (program, side, when), Add (a file the user picks, or one of the
// programs running now), Remove, and the side and the "when" of the selected
// rule. The peer shows it and tells each edit here; the owner is told of
// each change (OnChange) and saves the rules with the other settings.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/SharedState.h"
#include "platform/SystemPorts.h"

namespace kvl {

class IProgramsPeer {
public:
    virtual ~IProgramsPeer() = default;
    // Brings the dialog up (or to the front when it is up already).
    virtual void Show() = 0;
    virtual bool Visible() const = 0;
    // The rules as they are now, `selected` the rule selected (-1: none).
    virtual void Fill(const std::vector<ProgramRule>& rules, int selected) = 0;
};

class ProgramsDialog : NonCopyable {
public:
    static constexpr char kTitle[] = "Programs - Korvalune Power Control";
    // 96-DPI pixels.
    static constexpr int kClientWidth = 420, kClientHeight = 300;
    static constexpr char kSideLow[] = "low", kSideHigh[] = "high";
    static constexpr char kWhenInFront[] = "in front", kWhenRunning[] = "running";
    // Said where the system tells no program in front (Wayland).
    static constexpr char kNoFront[] =
        "This desktop tells no program which window is in front: "
        "\"in front\" rules do not work here, \"running\" rules do.";

    static const char* SideText(SchemeSide side) noexcept {
        return side == SchemeSide::High ? kSideHigh : kSideLow;
    }
    static const char* WhenText(RuleWhen when) noexcept {
        return when == RuleWhen::InFront ? kWhenInFront : kWhenRunning;
    }

    // The rules to edit, from the owner: changes nothing it is told of.
    void SetRules(std::vector<ProgramRule> rules) {
        rules_ = std::move(rules);
        selected_ = rules_.empty() ? -1 : 0;
        Fill();
    }
    const std::vector<ProgramRule>& Rules() const noexcept { return rules_; }
    int Selected() const noexcept { return selected_; }

    void Show() {
        if (OnShow) OnShow();
        if (peer_) peer_->Show();
    }
    bool Visible() const { return peer_ && peer_->Visible(); }

    // What the peer tells. A program is added as a rule for the high side
    // (for "running" where no program in front is told); one whose name a
    // rule holds already, or beyond the most rules kept, is only selected
    // (false). A name that cannot be a program's adds nothing.
    bool Add(const IProgramWatchPort::Image& program) {
        for (std::size_t i = 0; i < rules_.size(); ++i)
            if (Same(rules_[i].name, program.name)) {
                Select(static_cast<int>(i));
                return false;
            }
        if (rules_.size() >= mostRules_ || !validName_(program.name)) return false;
        ProgramRule rule;
        rule.name = program.name;
        rule.path = program.path;
        rule.when = frontKnown_ ? RuleWhen::InFront : RuleWhen::Running;
        rules_.push_back(std::move(rule));
        selected_ = static_cast<int>(rules_.size()) - 1;
        Changed();
        return true;
    }
    void Remove(int index) {
        if (!Valid(index)) return;
        rules_.erase(rules_.begin() + index);
        selected_ = rules_.empty() ? -1 : index < static_cast<int>(rules_.size()) ? index : index - 1;
        Changed();
    }
    void SetSide(int index, SchemeSide side) {
        if (!Valid(index) || rules_[static_cast<std::size_t>(index)].side == side) return;
        rules_[static_cast<std::size_t>(index)].side = side;
        selected_ = index;
        Changed();
    }
    void SetWhen(int index, RuleWhen when) {
        if (!Valid(index) || rules_[static_cast<std::size_t>(index)].when == when) return;
        rules_[static_cast<std::size_t>(index)].when = when;
        selected_ = index;
        Changed();
    }
    void Select(int index) {
        selected_ = Valid(index) ? index : -1;
        Fill();
    }
    // The programs running now, for the pick; asked each time.
    std::vector<IProgramWatchPort::Image> RunningPrograms() const {
        return OnListRunning ? OnListRunning() : std::vector<IProgramWatchPort::Image>{};
    }
    bool FrontKnown() const noexcept { return frontKnown_; }

    // How the owner's system compares and checks names, and what it tells.
    void Configure(std::function<bool(std::string_view, std::string_view)> same,
                   std::function<bool(std::string_view)> validName, std::size_t mostRules, bool frontKnown) {
        same_ = std::move(same);
        validName_ = std::move(validName);
        mostRules_ = mostRules;
        frontKnown_ = frontKnown;
    }
    void SetPeer(IProgramsPeer* peer) {
        peer_ = peer;
        Fill();
    }

    std::function<void()> OnShow;
    std::function<void()> OnChange;
    std::function<std::vector<IProgramWatchPort::Image>()> OnListRunning;

private:
    bool Valid(int index) const noexcept { return index >= 0 && index < static_cast<int>(rules_.size()); }
    bool Same(std::string_view a, std::string_view b) const { return same_ ? same_(a, b) : a == b; }
    void Fill() {
        if (peer_) peer_->Fill(rules_, selected_);
    }
    void Changed() {
        Fill();
        if (OnChange) OnChange();
    }

    std::vector<ProgramRule> rules_;
    int selected_ = -1;
    IProgramsPeer* peer_ = nullptr;
    std::function<bool(std::string_view, std::string_view)> same_;
    std::function<bool(std::string_view)> validName_ = [](std::string_view name) { return !name.empty(); };
    std::size_t mostRules_ = 64;
    bool frontKnown_ = true;
};

}  // namespace kvl
