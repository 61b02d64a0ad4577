// The program rules' store on the in-memory registry: every stored state of
// the shared table, and what a save leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "MemoryPorts.h"
#include "StoredRules.h"
#include "settings/RuleStore.h"

namespace kvl::test {
namespace {

// The table's changes start from a full set of good rules, so a row shows the effect of its own
// damage alone. The rule put into the output beforehand must vanish: loading replaces the list
// rather than adding to it, also when there are errors.
TEST(RuleStore, EveryStoredStateLoadsItsGoodRulesAndNamesTheBadOnes) {
    for (const StoredRuleRow& row : kStoredRuleRows) {
        SCOPED_TRACE(row.name);
        MemoryRegistry reg;
        PlantFullRules(reg);
        row.change(reg);
        std::vector<ProgramRule> rules = {StoredRule("left over", SchemeSide::Low, RuleWhen::InFront)};
        EXPECT_EQ(LoadRulesFrom(reg, rules), row.errors);
        EXPECT_EQ(rules, ExpectedRules(row));
        EXPECT_EQ(reg.OpenKeys(), 0u) << "the key is closed again";
    }
}

TEST(RuleStore, WithoutTheSubkeyThereAreNoRulesAndNoError) {
    MemoryRegistry reg;
    // The list starts full, so an empty one afterwards proves that it was cleared rather than left
    // alone.
    std::vector<ProgramRule> rules = FullRules();
    EXPECT_EQ(LoadRulesFrom(reg, rules), "");
    EXPECT_TRUE(rules.empty());
}

// A name that differs only in case is a repeat under this comparison. `LoadRules` reports it by
// throwing, but fills the list first, so the three good rules are there after the exception.
TEST(RuleStore, NamesCompareAsTheCallerSaysForRepeats) {
    MemoryRegistry reg;
    PlantFullRules(reg);
    PlantRule(reg, 4, StoredRule("BLENDER.EXE", SchemeSide::Low, RuleWhen::InFront));
    std::vector<ProgramRule> rules;
    EXPECT_THROW(LoadRules(reg, rules,
                           [](std::string_view a, std::string_view b) {
                               return a.size() == b.size() &&
                                      std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                                          // `std::tolower` is undefined for negative values, and a
                                          // plain char may be negative, hence the casts.
                                          return std::tolower(static_cast<unsigned char>(x)) ==
                                                 std::tolower(static_cast<unsigned char>(y));
                                      });
                           }),
                 RegistryError);
    EXPECT_EQ(rules, FullRules());
}

TEST(RuleStore, ASaveWritesOneToNAndRemovesWhatCameAfter) {
    MemoryRegistry reg;
    PlantFullRules(reg);
    // Number 9 leaves a gap after 3, so a cleanup that stopped at the first missing number would
    // miss it.
    PlantRule(reg, 9, StoredRule("stale", SchemeSide::Low, RuleWhen::Running, "/stale"));
    // The old third rule becomes number 1. The new second rule has no path, so the path that the
    // old second rule left behind has to be removed, although number 2 itself is written again.
    std::vector<ProgramRule> two = {FullRules()[2], StoredRule("ninja", SchemeSide::High, RuleWhen::Running)};
    SaveRules(reg, two);
    std::vector<ProgramRule> back;
    EXPECT_EQ(LoadRulesFrom(reg, back), "");
    EXPECT_EQ(back, two);
    for (const char* gone : {"3", "3 side", "3 when", "3 path", "2 path", "9", "9 path"})
        EXPECT_EQ(reg.Find(kProgramsPath, gone), nullptr) << gone;
    ASSERT_NE(reg.Find(kProgramsPath, "1 side"), nullptr);
    EXPECT_EQ(reg.Find(kProgramsPath, "1 side")->type, static_cast<std::uint32_t>(RegDword));

    // Saving an empty list to an existing subkey empties it but does not delete it.
    SaveRules(reg, {});
    ASSERT_NE(reg.KeyValues(kProgramsPath), nullptr);
    EXPECT_TRUE(reg.KeyValues(kProgramsPath)->empty()) << "no rules, no values";
}

// With nothing to store, the save must not create the subkey either.
TEST(RuleStore, NoRulesMakeNoSubkey) {
    MemoryRegistry reg;
    SaveRules(reg, {});
    EXPECT_FALSE(reg.HasKey(kProgramsPath));
}

TEST(RuleStore, ARefusedWriteIsNamedWithTheSubkey) {
    MemoryRegistry reg;
    reg.refusedWrites = {"2 when"};
    try {
        SaveRules(reg, FullRules());
        FAIL() << "the write was refused";
    } catch (const RegistryError& e) {
        EXPECT_EQ(e.Message, "Failed to set data for 'Programs\\2 when'");
    }
    // A refusal stops the save with an exception and nothing is rolled back: the side of rule 2 is
    // written before its `when`, and it stays.
    ASSERT_NE(reg.Find(kProgramsPath, "2 side"), nullptr) << "what came before it is written";
}

}  // namespace
}  // namespace kvl::test
