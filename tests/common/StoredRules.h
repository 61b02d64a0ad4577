// The table of stored program rules that every settings backend must read
// alike: each row changes a complete "Programs" subkey and names the error
// lines and the rules that loading it gives.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "MemoryPorts.h"
#include "platform/Registry.h"
#include "platform/SharedState.h"
#include "settings/RuleStore.h"

namespace kvl {
// How a failing check shows a rule.
inline void PrintTo(const ProgramRule& r, std::ostream* os) {
    *os << "{" << r.name << ", " << (r.side == SchemeSide::High ? "high" : "low") << ", "
        << (r.when == RuleWhen::InFront ? "in front" : "running") << ", path " << r.path << "}";
}
}  // namespace kvl

namespace kvl::test {

// The first character of the constant is skipped, and planting, erasing and copying all use the
// result, so they meet in one subkey.
inline const std::string kProgramsPath = std::string(kProgramsKey + 1);

// Leaving out the path gives an empty one, which PlantRule takes as no path value at all.
inline ProgramRule StoredRule(std::string name, SchemeSide side, RuleWhen when, std::string path = {}) {
    ProgramRule rule;
    rule.name = std::move(name);
    rule.side = side;
    rule.when = when;
    rule.path = std::move(path);
    return rule;
}

// Three rules, one of each kind, one without a path, one with a name
// beyond ASCII.
inline std::vector<ProgramRule> FullRules() {
    // The order is part of the table's meaning: index 0 is stored under number 1, and the rows
    // name these rules by index. The names beyond ASCII are spelled as UTF-8 bytes, so they don't
    // depend on the encoding of the source.
    return {StoredRule("blender.exe", SchemeSide::High, RuleWhen::InFront, "C:\\Tools\\Blender\\blender.exe"),
            StoredRule("make", SchemeSide::High, RuleWhen::Running),
            StoredRule("lecteur-\xC3\xA9t\xC3\xA9.exe", SchemeSide::Low, RuleWhen::InFront,
                       "/opt/lecteur/lecteur-\xC3\xA9t\xC3\xA9.exe")};
}

// One rule becomes up to four values sharing a number. For "make" as number 2 these are "2" =
// "make", "2 side" = 1 and "2 when" = 1, with no "2 path".
inline void PlantRule(MemoryRegistry& reg, std::size_t number, const ProgramRule& rule) {
    const std::string n = std::to_string(number);
    reg.SetString(kProgramsPath, n, rule.name);
    reg.SetDword(kProgramsPath, n + " side", rule.side == SchemeSide::High ? 1 : 0);
    reg.SetDword(kProgramsPath, n + " when", rule.when == RuleWhen::Running ? 1 : 0);
    // A path already stored under this number is not erased, so a rule without one needs a number
    // that has none.
    if (!rule.path.empty()) reg.SetString(kProgramsPath, n + " path", rule.path);
}

inline void PlantFullRules(MemoryRegistry& reg) {
    const std::vector<ProgramRule> rules = FullRules();
    // Stored numbers count from 1, the vector from 0.
    for (std::size_t i = 0; i < rules.size(); ++i) PlantRule(reg, i + 1, rules[i]);
}

struct StoredRuleRow {
    const char* name;
    std::function<void(MemoryRegistry&)> change;  // applied to the complete subkey
    // Several lines are joined by a newline, with none after the last.
    std::string errors;                           // the error's lines; empty: no error
    // Indexes from 0, one less than the stored number: {0, 2} means the rules stored as 1 and 3.
    std::vector<std::size_t> kept;                // the rules of FullRules that load, in order
    // A rule that loads changed goes here, and so must each one after it, to keep the order. When
    // rule 1 loses its path, kept is empty and all three are listed here.
    std::vector<ProgramRule> added = {};          // after them
};

// Only the pointer is captured, so the name must outlive the row; the table passes string
// literals.
inline auto Drop(const char* value) {
    return [value](MemoryRegistry& reg) { reg.Erase(kProgramsPath, value); };
}
// The bytes are copied into the closure, which runs long after this call has returned.
inline auto Put(const char* value, std::uint32_t type, std::vector<std::uint8_t> data) {
    return [=](MemoryRegistry& reg) { reg.Set(kProgramsPath, value, type, data); };
}
inline auto PutText(const char* value, std::string text) {
    return [=](MemoryRegistry& reg) { reg.SetString(kProgramsPath, value, text); };
}

inline const StoredRuleRow kStoredRuleRows[] = {
    {"complete", [](MemoryRegistry&) {}, "", {0, 1, 2}},
    {"empty",
     [](MemoryRegistry& reg) {
         // The empty suffix stands for the name value itself, as in "1". The loops also name "2
         // path", which the complete subkey doesn't hold.
         for (const char* n : {"1", "2", "3"})
             for (const char* v : {"", " side", " when", " path"})
                 reg.Erase(kProgramsPath, std::string(n) + v);
     },
     "",
     {}},
    {"a_gap_keeps_the_rest", Drop("2"), "", {0, 2}},
    {"a_path_is_optional",
     Drop("1 path"),
     "",
     {},
     {StoredRule("blender.exe", SchemeSide::High, RuleWhen::InFront), FullRules()[1], FullRules()[2]}},
    {"side_out_of_range",
     Put("2 side", RegDword, {2, 0, 0, 0}),
     "Invalid side for 'Programs\\2 side'",
     {0, 2}},
    {"when_out_of_range",
     Put("1 when", RegDword, {0xFF, 0xFF, 0xFF, 0xFF}),
     "Invalid condition for 'Programs\\1 when'",
     {1, 2}},
    {"side_missing", Drop("3 side"), "Failed to get data for 'Programs\\3 side'", {0, 1}},
    {"side_as_text", PutText("2 side", "1"), "Invalid data type for 'Programs\\2 side'", {0, 2}},
    {"name_as_dword", Put("1", RegDword, {1, 0, 0, 0}), "Invalid data type for 'Programs\\1'", {1, 2}},
    {"path_as_binary", Put("1 path", RegBinary, {1, 2}), "Invalid data type for 'Programs\\1 path'", {1, 2}},
    {"name_empty", PutText("2", ""), "Invalid program name for 'Programs\\2'", {0, 2}},
    {"name_too_long",
     PutText("2", std::string(kLongestRuleName + 1, 'm')),
     "Invalid program name for 'Programs\\2'",
     {0, 2}},
    {"name_longest",
     PutText("2", std::string(kLongestRuleName, 'm')),
     "",
     {0},
     {StoredRule(std::string(kLongestRuleName, 'm'), SchemeSide::High, RuleWhen::Running), FullRules()[2]}},
    {"name_with_a_folder", PutText("2", "bin/make"), "Invalid program name for 'Programs\\2'", {0, 2}},
    {"a_repeated_rule",
     [](MemoryRegistry& reg) {
         // Number 4 has the name and condition of rule 1 but another side and no path. It still
         // counts as a repeat, and the earlier rule stays.
         PlantRule(reg, 4, StoredRule("blender.exe", SchemeSide::Low, RuleWhen::InFront));
     },
     "A rule for the same program comes earlier than 'Programs\\4'",
     {0, 1, 2}},
    {"the_same_program_at_another_time",
     [](MemoryRegistry& reg) { PlantRule(reg, 4, StoredRule("make", SchemeSide::Low, RuleWhen::InFront)); },
     "",
     {0, 1, 2},
     {StoredRule("make", SchemeSide::Low, RuleWhen::InFront)}},
    {"two_bad_rules_two_lines",
     [](MemoryRegistry& reg) {
         // Loading goes on past a bad rule: both faults are reported, in the order of their
         // numbers, and rule 2 between them still loads.
         reg.Erase(kProgramsPath, "1 when");
         reg.SetDword(kProgramsPath, "3 side", 9);
     },
     "Failed to get data for 'Programs\\1 when'\nInvalid side for 'Programs\\3 side'",
     {1}},
    {"beyond_the_most_rules",
     [](MemoryRegistry& reg) {
         // A number past the limit is passed over without an error, though the rule itself is well
         // formed.
         PlantRule(reg, kMostRules + 1, StoredRule("late", SchemeSide::High, RuleWhen::Running));
     },
     "",
     {0, 1, 2}},
};

// The rules a row loads.
inline std::vector<ProgramRule> ExpectedRules(const StoredRuleRow& row) {
    const std::vector<ProgramRule> full = FullRules();
    std::vector<ProgramRule> rules;
    // The indexes are not checked, so a row may name only 0, 1 and 2.
    for (const std::size_t i : row.kept) rules.push_back(full[i]);
    rules.insert(rules.end(), row.added.begin(), row.added.end());
    return rules;
}

// The memory registry's rules written through another port: texts as
// texts (in the port's own encoding), everything else byte for byte.
inline bool CopyRules(const MemoryRegistry& from, IRegistryPort& to) {
    IRegistryPort::Key key = 0;
    // The subkey is created even when there is nothing to copy. On failure there is no open key to
    // close.
    if (!to.OpenCreate(kProgramsPath, key)) return false;
    bool copied = true;
    if (const auto* values = from.KeyValues(kProgramsPath)) {
        for (const auto& [name, value] : *values) {
            if (value.type == RegSz) {
                // The text ends at its first NUL, so the bytes of "make" with a closing NUL give
                // "make"; without a NUL, find returns npos and the whole text is kept.
                const std::string text(value.data.begin(), value.data.end());
                // The write stands left of the &&, so a failed value doesn't keep the later ones
                // from being written, yet the result stays false.
                copied = to.WriteText(key, name.c_str(), text.substr(0, text.find('\0'))) && copied;
            } else {
                // The type goes along unchanged, since rows such as path_as_binary depend on the
                // backend meeting the wrong type.
                copied = to.Write(key, name.c_str(), value.type, value.data.data(),
                                  static_cast<std::uint32_t>(value.data.size())) &&
                         copied;
            }
        }
    }
    to.Close(key);
    return copied;
}

// Loads with names compared exactly; the error's text, or empty.
inline std::string LoadRulesFrom(IRegistryPort& port, std::vector<ProgramRule>& rules) {
    try {
        // The rules come back through the reference even when this throws, and rows with errors
        // still expect their good rules there.
        LoadRules(port, rules, [](std::string_view a, std::string_view b) { return a == b; });
    } catch (const RegistryError& e) {
        // An empty result means no error, so an error without a text needs words of its own or it
        // would pass for success.
        return e.Message.empty() ? "(an error without a text)" : e.Message;
    }
    return {};
}

}  // namespace kvl::test
