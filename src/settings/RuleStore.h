// The user's program rules, in the subkey "Programs" of the settings key:
// rule N (1 to kMostRules) is kept as the values
//
//   "N"       REG_SZ     the program's file name (blender.exe)
//   "N side"  REG_DWORD  0 low, 1 high
//   "N when"  REG_DWORD  0 while in front, 1 while running
//   "N path"  REG_SZ     the full path the user picked; may be missing
//
// A number without its name is no rule; the rules keep the order of their
// numbers, which a save writes from 1 without gaps.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/SharedState.h"
#include "platform/SystemPorts.h"

namespace kvl {

inline constexpr char kProgramsKeyName[] = "Programs";
inline constexpr char kProgramsKey[] = "\\Software\\KVLPowerCtrl\\Programs";
inline constexpr std::size_t kMostRules = 64;
// The longest file name a rule may hold, in UTF-8 bytes (as long as a file
// name may be on Linux).
inline constexpr std::size_t kLongestRuleName = 255;

// Whether `name` can be a program's file name: not empty, not too long, no
// folder in it.
bool IsRuleName(std::string_view name) noexcept;

// Loads the rules into `rules` (none without the subkey). A rule that cannot
// be read, holds what no rule can, or repeats an earlier rule's program and
// "when" (`same` compares the names) is skipped, and the rest load; then
// RegistryError is raised with one line for each rule skipped, named with
// its subkey ('Programs\3 side'), for the caller to show.
void LoadRules(IRegistryPort& registry, std::vector<ProgramRule>& rules,
               const std::function<bool(std::string_view, std::string_view)>& same);

// Writes the rules as 1 to n and removes what the numbers after them held.
// Without rules and without the subkey nothing is made. A refused write
// raises RegistryError and leaves what was written before it.
void SaveRules(IRegistryPort& registry, const std::vector<ProgramRule>& rules);

}  // namespace kvl
