// The user's settings in HKEY_CURRENT_USER\Software\KVLPowerCtrl, one value
// a row of settings/SettingRows.h.
#pragma once

#include "platform/SharedState.h"
#include "platform/SystemPorts.h"
#include "platform/Types.h"
#include "settings/SettingRows.h"

namespace kvl {

inline constexpr char kSettingsKey[] = "\\Software\\KVLPowerCtrl";

// Loads the stored settings, or the defaults as a whole when the key is
// absent. A value that cannot be read raises RegistryError; the values read
// before it are kept and every value not yet read takes its default first,
// so the caller can show the error and go on with a complete state.
// `schemesStored`, when given, tells whether either scheme identifier was
// read from the key (also when an error came later), which decides whether
// the scheme catalogue may choose the schemes of a first run.
void LoadSettings(IRegistryPort& registry, Settings& settings, bool* schemesStored = nullptr);

// Writes the settings that have a place in a save (all but the notice flag),
// in the order of their places. Nothing happens when the
// key can be neither opened nor created; a refused write raises RegistryError
// and leaves the values written before it.
void SaveSettings(IRegistryPort& registry, const Settings& settings);

// Records that the close notice was shown; returns whether the key opened.
bool MarkNoticeShown(IRegistryPort& registry);

}  // namespace kvl
