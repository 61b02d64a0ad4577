// The user's settings in HKEY_CURRENT_USER\Software\KVLPowerCtrl.
#pragma once

#include "platform/SharedState.h"
#include "platform/SystemPorts.h"
#include "platform/Types.h"

namespace kvl {

inline constexpr char kSettingsKey[] = "\\Software\\KVLPowerCtrl";
inline constexpr Guid kDefaultLowScheme = ParseGuid("{a1841308-3541-4fab-bc81-f71556f20b4a}");  // power saver
inline constexpr Guid kDefaultHighScheme = ParseGuid("{381b4222-f694-41f0-9685-ff5bb260df2e}");  // balanced

// What every setting is when nothing is stored: the notice not yet shown,
// running, low below 20 %, high above 75 %, a check a second, a hold of 4 s.
constexpr SharedState DefaultSettings() noexcept {
    SharedState s;
    s.FNoticeShown = false;
    s.Paused = false;
    s.FLowCpu = 20;
    s.FHighCpu = 75;
    s.FChecksTime = 1000;
    s.FMinTime = 4000;
    s.LowScheme = kDefaultLowScheme;
    s.HighScheme = kDefaultHighScheme;
    return s;
}

// Loads the stored settings, or the defaults as a whole when the key is
// absent. A value that cannot be read raises RegistryError; the values read
// before it are kept and every value not yet read takes its default first,
// so the caller can show the error and go on with a complete state.
// `schemesStored`, when given, tells whether either scheme identifier was
// read from the key (also when an error came later), which decides whether
// the scheme catalogue may choose the schemes of a first run.
void LoadSettings(IRegistryPort& registry, SharedState& state, bool* schemesStored = nullptr);

// Writes the seven settings (not the notice flag). Nothing happens when the
// key can be neither opened nor created; a refused write raises RegistryError
// and leaves the values written before it.
void SaveSettings(IRegistryPort& registry, const SharedState& state);

// Records that the close notice was shown; returns whether the key opened.
bool MarkNoticeShown(IRegistryPort& registry);

}  // namespace kvl
