// The program rules' dialog as its peer drives it: what each edit does to
// the rules, the selection and the owner's notice.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "controls/ProgramsDialog.h"
#include "settings/RuleStore.h"

namespace kvl::test {
namespace {

// Keeps what the dialog last handed to its peer. `selected` starts at -2 because -1 is a real
// answer, meaning no rule is selected, and a test must be able to tell it from no fill at all.
struct FillRecorder final : IProgramsPeer {
    void Show() override { shown = true; }
    bool Visible() const override { return shown; }
    void Fill(const std::vector<ProgramRule>& r, int s) override {
        rules = r;
        selected = s;
        ++fills;
    }
    bool shown = false;
    std::vector<ProgramRule> rules;
    int selected = -2, fills = 0;
};

// The dialog gets its name comparison, its name check and its limit from outside, so the tests
// choose them: an exact comparison, the store's own name check, and a limit that one test lowers
// to 2.
struct Dialog {
    explicit Dialog(bool frontKnown = true, std::size_t most = kMostRules) {
        dialog.Configure([](std::string_view a, std::string_view b) { return a == b; }, IsRuleName, most,
                         frontKnown);
        dialog.OnChange = [this] { ++changes; };
        dialog.SetPeer(&peer);
    }
    IProgramWatchPort::Image Program(const std::string& name) { return {"/opt/" + name, name}; }
    ProgramsDialog dialog;
    FillRecorder peer;
    int changes = 0;
};

// A new rule goes to the end of the list, so the second one has index 1. The peer's copy is
// checked rather than the dialog's, which shows that each addition was passed on.
TEST(ProgramsDialog, AnAddedProgramIsForTheHighSideInFrontAndSelected) {
    Dialog d;
    EXPECT_TRUE(d.dialog.Add(d.Program("game")));
    EXPECT_TRUE(d.dialog.Add(d.Program("make")));
    ASSERT_EQ(d.peer.rules.size(), 2u);
    EXPECT_EQ(d.peer.rules[1].name, "make");
    EXPECT_EQ(d.peer.rules[1].path, "/opt/make");
    EXPECT_EQ(d.peer.rules[1].side, SchemeSide::High);
    EXPECT_EQ(d.peer.rules[1].when, RuleWhen::InFront);
    EXPECT_EQ(d.peer.selected, 1);
    EXPECT_EQ(d.changes, 2);

    EXPECT_FALSE(d.dialog.Add(d.Program("game"))) << "listed already";
    // A refused repeat still moves the selection and tells the peer, but the owner gets no notice
    // because the rules are the same.
    EXPECT_EQ(d.peer.selected, 0) << "its rule is selected instead";
    EXPECT_EQ(d.changes, 2);
}

// A rule for the program in front could not take effect on such a system, so the default becomes
// the running kind.
TEST(ProgramsDialog, WhereNoProgramInFrontIsToldAnAddedOneIsForRunning) {
    Dialog d(false);
    d.dialog.Add(d.Program("game"));
    EXPECT_EQ(d.dialog.Rules()[0].when, RuleWhen::Running);
    EXPECT_FALSE(d.dialog.FrontKnown());
}

TEST(ProgramsDialog, WhatCannotBeARuleAddsNothing) {
    Dialog d(true, 2);
    for (const char* bad : {"", "bin/make"}) EXPECT_FALSE(d.dialog.Add(d.Program(bad))) << bad;
    // One character beyond the longest allowed name, the smallest length that must be refused.
    EXPECT_FALSE(d.dialog.Add(d.Program(std::string(kLongestRuleName + 1, 'x'))));
    d.dialog.Add(d.Program("a"));
    d.dialog.Add(d.Program("b"));
    EXPECT_FALSE(d.dialog.Add(d.Program("c"))) << "beyond the most rules kept";
    EXPECT_EQ(d.dialog.Rules().size(), 2u);
    // Only a and b count. The three unusable names and the one over the limit of 2 leave the owner
    // without a notice.
    EXPECT_EQ(d.changes, 2);
}

TEST(ProgramsDialog, EditsOfTheSelectedRule) {
    Dialog d;
    for (const char* name : {"a", "b", "c"}) d.dialog.Add(d.Program(name));
    // The three additions have raised the counter, so it is cleared to count the edits alone.
    d.changes = 0;
    d.dialog.SetSide(1, SchemeSide::High);
    d.dialog.SetWhen(1, RuleWhen::InFront);
    EXPECT_EQ(d.changes, 0) << "nothing changed";
    d.dialog.SetSide(1, SchemeSide::Low);
    d.dialog.SetWhen(1, RuleWhen::Running);
    EXPECT_EQ(d.changes, 2);
    EXPECT_EQ(d.peer.rules[1].side, SchemeSide::Low);
    EXPECT_EQ(d.peer.rules[1].when, RuleWhen::Running);
    EXPECT_EQ(d.peer.selected, 1);

    // The selection after a removal is the same index, or the new last one if that index is gone:
    // from a, b, c, removing 2 selects 1; removing 0 then leaves b at 0; removing that leaves -1.
    d.dialog.Remove(2);  // the last: the one before it is selected
    EXPECT_EQ(d.peer.selected, 1);
    d.dialog.Remove(0);  // the first: the next takes its place
    EXPECT_EQ(d.peer.selected, 0);
    EXPECT_EQ(d.peer.rules[0].name, "b");
    d.dialog.Remove(0);
    EXPECT_EQ(d.peer.selected, -1);
    // The list is empty here, so both calls name a rule that does not exist. The total stays at 5:
    // two edits and three removals.
    d.dialog.Remove(0);
    d.dialog.SetSide(5, SchemeSide::High);
    EXPECT_EQ(d.changes, 5) << "an edit of no rule is none";
}

// Rules set by the owner reach the peer with the first one selected, but `OnChange` stays silent,
// so loading is not taken for an edit by the user.
TEST(ProgramsDialog, TheOwnersRulesAreShownWithoutANotice) {
    Dialog d;
    d.dialog.SetRules({ProgramRule{"x", "", SchemeSide::Low, RuleWhen::Running}});
    EXPECT_EQ(d.peer.rules.size(), 1u);
    EXPECT_EQ(d.peer.selected, 0);
    EXPECT_EQ(d.changes, 0);
}

}  // namespace
}  // namespace kvl::test
