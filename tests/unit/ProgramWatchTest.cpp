// The program rules' watch over an in-memory system: which rule decides for
// what is in front and what runs, and that the system is asked nothing
// that no rule needs.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "MemoryPorts.h"
#include "monitor/ProgramWatch.h"

namespace kvl::test {
namespace {

// The path stays empty because the watch matches programs by name.
ProgramRule Rule(const char* name, SchemeSide side, RuleWhen when) {
    ProgramRule rule;
    rule.name = name;
    rule.side = side;
    rule.when = when;
    return rule;
}
constexpr auto kHigh = SchemeSide::High;
constexpr auto kLow = SchemeSide::Low;
constexpr auto kFront = RuleWhen::InFront;
constexpr auto kRuns = RuleWhen::Running;

// Two processes run from the start, so a first look has exactly two images to read. `watch` keeps
// a reference to `system` and must be declared after it, so that it is built later and destroyed
// earlier.
struct Watched {
    Watched() { system.running = {{1, {"/sbin/init", "init"}}, {200, {"/usr/bin/bash", "bash"}}}; }
    // The rules, with the count of front changes told.
    bool Rules(std::vector<ProgramRule> rules) {
        // The result tells whether the verdict changed, not whether the rules did. The callback
        // only counts; the tests call `FrontChanged` themselves, as the owner would on such a
        // notice.
        return watch.SetRules(std::move(rules), [this] { ++told; });
    }
    void Start(std::uint32_t id, const char* name) {
        system.running[id] = {std::string("/opt/") + name, name};
    }
    MemoryProgramWatch system;
    ProgramWatch watch{system};
    int told = 0;
};

// An empty rule list must cost nothing, even when looks are asked for and the front changes. The
// front change does not even reach the callback's side of the system, since no follower was set.
TEST(ProgramWatch, WithoutRulesNothingIsAskedOfTheSystem) {
    Watched w;
    EXPECT_FALSE(w.Rules({}));
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(w.watch.Look());
    w.system.BringToFront("blender");
    EXPECT_FALSE(w.watch.FrontChanged());
    EXPECT_EQ(w.system.follows + w.system.frontReads + w.system.lists + w.system.imagesRead, 0);
    EXPECT_FALSE(w.watch.Verdict().applies);
}

TEST(ProgramWatch, AnInFrontRuleFollowsTheFrontOnlyWhileItExists) {
    Watched w;
    w.system.front = {"/opt/blender", "blender"};
    // The verdict goes from none to the high side within `SetRules`, so the caller learns of it
    // without waiting for an event.
    EXPECT_TRUE(w.Rules({Rule("blender", kHigh, kFront)})) << "in front already when the rule comes";
    EXPECT_EQ(w.system.follows, 1);
    EXPECT_TRUE(w.system.following);
    EXPECT_EQ(w.system.lists, 0) << "no process is looked at for a rule in front";
    EXPECT_FALSE(w.watch.Look());
    EXPECT_EQ(w.system.lists, 0);

    w.system.BringToFront("bash");
    // The notice and the decision are two steps: the event raises `told`, and `FrontChanged` then
    // works out the new verdict and says whether it differs from the last one.
    EXPECT_EQ(w.told, 1);
    EXPECT_TRUE(w.watch.FrontChanged());
    EXPECT_FALSE(w.watch.Verdict().applies);
    w.system.BringToFront("blender");
    EXPECT_TRUE(w.watch.FrontChanged());
    EXPECT_EQ(w.watch.Verdict(), (RuleVerdict{true, kHigh, kFront, "blender"}));
    w.system.BringToFront("blender");
    EXPECT_FALSE(w.watch.FrontChanged()) << "the same program again changes nothing";

    // Another in-front rule keeps the one follower.
    w.Rules({Rule("blender", kHigh, kFront), Rule("reader", kLow, kFront)});
    EXPECT_EQ(w.system.follows, 1);
    // Without one, the follower goes.
    EXPECT_TRUE(w.Rules({Rule("blender", kHigh, kRuns)}));
    EXPECT_EQ(w.system.follows, 2);
    EXPECT_FALSE(w.system.following);
    EXPECT_FALSE(w.watch.FollowsFront());
}

// Reading a process image is the costly part, so the watch remembers the ids it has named. The
// count goes 2 for init and bash, 4 after make and cc1plus start, and 5 after the second make.
TEST(ProgramWatch, ARunningRuleNamesOnlyTheProcessesNewSinceTheLastLook) {
    Watched w;
    EXPECT_FALSE(w.Rules({Rule("make", kHigh, kRuns)}));
    EXPECT_EQ(w.system.lists, 1) << "one look when the rule comes";
    EXPECT_EQ(w.system.imagesRead, 2);
    EXPECT_EQ(w.system.follows, 0) << "nothing follows the front for a running rule";

    EXPECT_FALSE(w.watch.Look());
    EXPECT_EQ(w.system.imagesRead, 2) << "nothing new, nothing named";
    w.Start(300, "make");
    w.Start(301, "cc1plus");
    EXPECT_TRUE(w.watch.Look());
    EXPECT_EQ(w.system.imagesRead, 4);
    EXPECT_EQ(w.watch.Verdict(), (RuleVerdict{true, kHigh, kRuns, "make"}));
    // One make comes and another goes between two looks. The verdict is the same before and after,
    // so `Look` reports no change although the set of processes differs.
    w.Start(302, "make");  // a second one
    w.system.running.erase(300);
    EXPECT_FALSE(w.watch.Look()) << "one still runs";
    w.system.running.erase(302);
    EXPECT_TRUE(w.watch.Look());
    EXPECT_FALSE(w.watch.Verdict().applies);
    // A process that ends needs no reading, so the last look leaves the count at 5.
    EXPECT_EQ(w.system.imagesRead, 5);
}

struct VerdictRow {
    const char* label;
    std::vector<ProgramRule> rules;
    const char* front;
    std::vector<const char*> running;
    RuleVerdict verdict;
};

class RuleVerdicts : public ::testing::TestWithParam<VerdictRow> {};

// The front and the processes are in place before the rules, so the verdict under test is the one
// `SetRules` reaches by itself. Ids from 1000 keep clear of the two processes that are already
// running.
TEST_P(RuleVerdicts, HighWinsThenTheFirstListed) {
    const VerdictRow& row = GetParam();
    Watched w;
    w.system.front = {"", row.front};
    std::uint32_t id = 1000;
    for (const char* name : row.running) w.Start(id++, name);
    w.Rules(row.rules);
    EXPECT_EQ(w.watch.Verdict(), row.verdict);
}

// In the row for high over low, the low rule is listed first and applies too, yet make's high rule
// decides. In the row for the first listed, ninja has the lower process id, but make stands first
// among the rules and wins. Case matters in the last row because the in-memory system compares
// exactly unless told otherwise.
INSTANTIATE_TEST_SUITE_P(
    ProgramWatch, RuleVerdicts,
    ::testing::Values(
        VerdictRow{"none_applies", {Rule("blender", kHigh, kFront)}, "bash", {"bash"}, {}},
        VerdictRow{
            "in_front", {Rule("blender", kHigh, kFront)}, "blender", {}, {true, kHigh, kFront, "blender"}},
        VerdictRow{"running_is_not_in_front", {Rule("blender", kHigh, kFront)}, "bash", {"blender"}, {}},
        VerdictRow{"in_front_is_running_too",
                   {Rule("blender", kLow, kRuns)},
                   "blender",
                   {"blender"},
                   {true, kLow, kRuns, "blender"}},
        VerdictRow{"high_wins_over_low",
                   {Rule("reader", kLow, kFront), Rule("make", kHigh, kRuns)},
                   "reader",
                   {"make"},
                   {true, kHigh, kRuns, "make"}},
        VerdictRow{"the_first_listed_of_a_side",
                   {Rule("make", kHigh, kRuns), Rule("ninja", kHigh, kRuns)},
                   "",
                   {"ninja", "make"},
                   {true, kHigh, kRuns, "make"}},
        VerdictRow{"names_are_exact_here", {Rule("Blender", kHigh, kFront)}, "blender", {}, {}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ProgramWatch, NamesCompareAsTheSystemSays) {
    Watched w;
    w.system.ignoreCase = true;
    w.system.front = {"", "BLENDER.EXE"};
    w.Start(500, "Make.exe");
    // Both rules match once case is ignored, and both are for the low side, so the first one
    // listed decides. The verdict carries the rule's spelling, not the capitals the system
    // reported.
    w.Rules({Rule("blender.exe", kLow, kFront), Rule("make.exe", kLow, kRuns)});
    EXPECT_EQ(w.watch.Verdict(), (RuleVerdict{true, kLow, kFront, "blender.exe"}))
        << "the rule's own name, as the user gave it";
}

TEST(ProgramWatch, ThePickListsEachRunningProgramOnceByName) {
    Watched w;
    w.Start(10, "zsh");
    w.Start(11, "make");
    w.Start(12, "make");
    w.system.running[13] = {};  // one that may not be asked
    std::vector<std::string> names;
    for (const auto& image : w.watch.RunningPrograms()) names.push_back(image.name);
    // Two processes named make give one entry, the process with an empty image gives none, and the
    // order is by name rather than by process id. The first two names come from the processes
    // `Watched` starts with.
    EXPECT_EQ(names, (std::vector<std::string>{"bash", "init", "make", "zsh"}));
}

}  // namespace
}  // namespace kvl::test
