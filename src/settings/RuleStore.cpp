/*
 * Turns the numbered registry values of the subkey into a list of program rules and back. Loading
 * checks each number on its own: a bad rule adds a line to one error text while the good ones are
 * collected, and that text is raised only after the last number. Saving walks the same range of
 * numbers, overwriting those in use and clearing the rest, and stops at the first refused write or
 * delete. Both build their value names through one helper type, so the two directions agree on the
 * format.
 */
#include "settings/RuleStore.h"

#include <string>

#include "platform/Registry.h"

namespace kvl {
namespace {

struct RuleValues {
    std::string name, side, when, path;
    // `name` must stay the first member declared, since the other three are initialised from it:
    // number 3 gives "3", "3 side", "3 when" and "3 path".
    explicit RuleValues(std::size_t number)
        : name(std::to_string(number)), side(name + " side"), when(name + " when"), path(name + " path") {}
};

// 'N side' as 'Programs\N side', in the error's text.
std::string InProgramsKey(std::string message, const std::string& value) {
    // Only the opening quote is part of the search, so an empty `value` matches the first quote in
    // the message, whichever value it names. A message without a match is returned unchanged.
    const std::string quoted = "'" + value;
    const auto at = message.find(quoted);
    if (at != std::string::npos) message.insert(at + 1, std::string(kProgramsKeyName) + "\\");
    return message;
}

std::string Named(const char* format, const std::string& value) {
    return std::string(format) + " '" + kProgramsKeyName + "\\" + value + "'";
}

}  // namespace

bool IsRuleName(std::string_view name) noexcept {
    return !name.empty() && name.size() <= kLongestRuleName && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos && name != "." && name != "..";
}

void LoadRules(IRegistryPort& registry, std::vector<ProgramRule>& rules,
               const std::function<bool(std::string_view, std::string_view)>& same) {
    rules.clear();
    Registry reg(registry);
    if (!reg.OpenKeyReadOnly(kProgramsKey)) return;
    std::string errors;
    const auto skip = [&errors](const std::string& line) {
        if (!errors.empty()) errors += '\n';
        errors += line;
    };
    // A missing number is passed over rather than ending the loop, so rules stored as 1 and 3 both
    // load.
    for (std::size_t number = 1; number <= kMostRules; ++number) {
        const RuleValues values(number);
        if (!reg.ValueExists(values.name.c_str())) continue;
        ProgramRule rule;
        std::string failed;  // the value that failed
        try {
            // Set before each read, so that the handler below can name the value whose read raised
            // the error.
            failed = values.name;
            rule.name = reg.ReadUnicodeString(values.name.c_str());
            if (!IsRuleName(rule.name)) {
                skip(Named("Invalid program name for", values.name));
                continue;
            }
            failed = values.side;
            const std::int32_t side = reg.ReadInteger(values.side.c_str());
            failed = values.when;
            const std::int32_t when = reg.ReadInteger(values.when.c_str());
            if (side < 0 || side > 1) {
                skip(Named("Invalid side for", values.side));
                continue;
            }
            if (when < 0 || when > 1) {
                skip(Named("Invalid condition for", values.when));
                continue;
            }
            rule.side = side == 1 ? SchemeSide::High : SchemeSide::Low;
            rule.when = when == 1 ? RuleWhen::Running : RuleWhen::InFront;
            failed = values.path;
            rule.path = reg.ReadUnicodeString(values.path.c_str());
        } catch (const RegistryError& e) {
            skip(InProgramsKey(e.Message, failed));
            continue;
        }
        // Only accepted rules are compared, so a skipped one does not block a later rule for its
        // program. One program may have two rules, one for each condition.
        bool repeated = false;
        for (const ProgramRule& earlier : rules)
            repeated = repeated || (earlier.when == rule.when && same(earlier.name, rule.name));
        if (repeated) {
            skip(Named("A rule for the same program comes earlier than", values.name));
            continue;
        }
        rules.push_back(std::move(rule));
    }
    if (!errors.empty()) throw RegistryError{errors};
}

void SaveRules(IRegistryPort& registry, const std::vector<ProgramRule>& rules) {
    Registry reg(registry);
    // The read-only open comes first because the open below may create the subkey.
    if (rules.empty() && !reg.OpenKeyReadOnly(kProgramsKey)) return;  // nothing to remove
    if (!reg.OpenKey(kProgramsKey, true)) return;
    try {
        for (std::size_t number = 1; number <= kMostRules; ++number) {
            const RuleValues values(number);
            if (number <= rules.size()) {
                const ProgramRule& rule = rules[number - 1];
                reg.WriteUnicodeString(values.name.c_str(), rule.name);
                reg.WriteInteger(values.side.c_str(), rule.side == SchemeSide::High ? 1 : 0);
                reg.WriteInteger(values.when.c_str(), rule.when == RuleWhen::Running ? 1 : 0);
                // A path left by the rule that held this number before must go, or it would be
                // loaded as this rule's path.
                if (!rule.path.empty())
                    reg.WriteUnicodeString(values.path.c_str(), rule.path);
                else if (reg.ValueExists(values.path.c_str()))
                    reg.DeleteValue(values.path.c_str());
                continue;
            }
            // With 2 rules saved over 5, numbers 3 to 5 are cleared here. The name goes first: if
            // a later delete is refused, what remains is no rule to the loader.
            for (const std::string* value : {&values.name, &values.side, &values.when, &values.path})
                if (reg.ValueExists(value->c_str())) reg.DeleteValue(value->c_str());
        }
    } catch (const RegistryError& e) {
        throw RegistryError{InProgramsKey(e.Message, "")};
    }
}

}  // namespace kvl
