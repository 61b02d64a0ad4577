// Whether the program starts when the user logs on: the string value
// "KVLPowerCtrl" under the user's Run key, holding the program's full path
// in double quotes. The program's own settings key is never touched here.
// Paths are UTF-8, and the value's text is read and written as Unicode: a
// profile folder outside the ANSI code page must still name the file.
#pragma once

#include <string>
#include <string_view>

#include "platform/SystemPorts.h"

namespace kvl {

inline constexpr char kRunKey[] = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr char kRunValue[] = "KVLPowerCtrl";

// The command the Run value holds for the program at `programPath`.
std::string LogonCommand(std::string_view programPath);

// True when the Run value exists as a string; a key that cannot be read
// counts as no value.
bool StartsWithWindows(IRegistryPort& registry);

// Writes the value for `programPath`, or deletes it. A refused write or
// delete raises RegistryError.
void SetStartWithWindows(IRegistryPort& registry, bool start, std::string_view programPath);

// At start: a value that names another program file (this one was moved)
// is made to name `programPath`; an absent value stays absent. Returns
// whether it rewrote the value; a refused write raises RegistryError.
bool FollowMovedProgram(IRegistryPort& registry, std::string_view programPath);

}  // namespace kvl
