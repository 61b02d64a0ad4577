// The user's settings in HKEY_CURRENT_USER\Software\KVLPowerCtrl, one value
// a row of settings/SettingRows.h.
#pragma once

#include "platform/SharedState.h"
#include "platform/SystemPorts.h"
#include "platform/Types.h"
#include "settings/SettingRows.h"

namespace kvl {

inline constexpr char kSettingsKey[] = "\\Software\\KVLPowerCtrl";
// The subkey of the battery set, and its path.
inline constexpr char kBatteryKeyName[] = "Battery";
inline constexpr char kBatteryKey[] = "\\Software\\KVLPowerCtrl\\Battery";

// Loads the stored settings, or the defaults as a whole when the key is
// absent. A value that cannot be read raises RegistryError; the values read
// before it are kept and every value not yet read takes its default first,
// so the caller can show the error and go on with a complete state. The
// battery set is read from its subkey after the key's own values; without
// the subkey, or after an error in the key, it follows the mains set
// (BatteryStored false). An error in the subkey names the value with it
// ('Battery\lowcpu'); the battery values not read yet are the mains set's.
// `schemesStored`, when given, tells whether either scheme identifier was
// read from the key (also when an error came later), which decides whether
// the scheme catalogue may choose the schemes of a first run.
void LoadSettings(IRegistryPort& registry, Settings& settings, bool* schemesStored = nullptr);

// Writes the settings that have a place in a save (all but the notice flag),
// in the order of their places, then, once the battery set is its own
// (BatteryStored), its values into the subkey in the same order. Nothing
// happens when the key can be neither opened nor created (the subkey: nothing
// more); a refused write raises RegistryError and leaves the values written
// before it.
void SaveSettings(IRegistryPort& registry, const Settings& settings);

// Records that the close notice was shown; returns whether the key opened.
bool MarkNoticeShown(IRegistryPort& registry);

}  // namespace kvl
