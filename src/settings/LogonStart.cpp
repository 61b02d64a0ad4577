#include "settings/LogonStart.h"

#include <algorithm>

#include "platform/Registry.h"

namespace kvl {
namespace {

char Lower(char c) noexcept {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// File names compare without regard to case, as the file system does.
bool SamePath(std::string_view a, std::string_view b) noexcept {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

// The program file a command names: the text in its leading quotes, or up
// to its first blank when it has none.
std::string_view CommandPath(std::string_view command) noexcept {
    if (!command.empty() && command.front() == '"') {
        command.remove_prefix(1);
        return command.substr(0, command.find('"'));
    }
    return command.substr(0, command.find_first_of(" \t"));
}

struct RunValue {
    bool isString = false;
    std::string text;
};

RunValue ReadRunValue(IRegistryPort& port) {
    Registry reg(port);
    RunValue value;
    if (!reg.OpenKeyReadOnly(kRunKey) || !reg.ValueExists(kRunValue)) return value;
    try {
        value.text = reg.ReadUnicodeString(kRunValue);
        value.isString = true;
    } catch (const RegistryError&) {
        // Not a string (or gone meanwhile): nothing Windows would start.
    }
    return value;
}

}  // namespace

std::string LogonCommand(std::string_view programPath) {
    std::string command;
    command.reserve(programPath.size() + 2);
    command += '"';
    command += programPath;
    command += '"';
    return command;
}

bool StartsWithWindows(IRegistryPort& registry) {
    return ReadRunValue(registry).isString;
}

void SetStartWithWindows(IRegistryPort& registry, bool start, std::string_view programPath) {
    Registry reg(registry);
    // A key that does not open leaves the wrapper without one, and the write
    // or delete below raises its own error for the value. The key is the
    // system's, shared by every program that starts at logon: only what the
    // value needs is asked for.
    reg.OpenKeyForValues(kRunKey);
    if (start)
        reg.WriteUnicodeString(kRunValue, LogonCommand(programPath));
    else
        reg.DeleteValue(kRunValue);
}

bool FollowMovedProgram(IRegistryPort& registry, std::string_view programPath) {
    const RunValue value = ReadRunValue(registry);
    if (!value.isString || SamePath(CommandPath(value.text), programPath)) return false;
    SetStartWithWindows(registry, true, programPath);
    return true;
}

}  // namespace kvl
