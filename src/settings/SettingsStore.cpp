#include "settings/SettingsStore.h"

#include <array>
#include <cstddef>
#include <string>
#include <type_traits>

#include "platform/Registry.h"

namespace kvl {
namespace {

// The rows by their places in a save.
constexpr std::array<std::size_t, SavedCount()> SaveOrder() noexcept {
    std::array<std::size_t, SavedCount()> order{};
    for (std::size_t i = 0; i < kSettingCount; ++i)
        if (kSettingRows[i].savedAt != kNotSaved)
            order[static_cast<std::size_t>(kSettingRows[i].savedAt - 1)] = i;
    return order;
}
constexpr std::array<std::size_t, SavedCount()> kSaveOrder = SaveOrder();

constexpr const SettingRow& kNoticeRow = RowOf(&Settings::FNoticeShown);
static_assert(kNoticeRow.type == RegSz, "the notice flag is kept as the text yes");

// The rows from `first` on take their defaults.
void ApplyDefaultsFrom(std::size_t first, Settings& s) {
    for (std::size_t i = first; i < kSettingCount; ++i) kSettingRows[i].ApplyDefault(s);
}

// An error of a value of the battery set names it with its subkey, so that
// the user finds it: 'Battery\lowcpu'.
RegistryError InBatteryKey(RegistryError e, const char* name) {
    const std::string quoted = std::string("'") + name + "'";
    const auto at = e.Message.find(quoted);
    if (at != std::string::npos) e.Message.insert(at + 1, std::string(kBatteryKeyName) + "\\");
    return e;
}

template <typename Set>
void Read(Registry& reg, const SettingRow& row, Set& s, bool& schemesStored) {
    switch (row.type) {
        case RegSz:
            if constexpr (std::is_same_v<Set, Settings>) s.*row.flag = reg.ReadString(row.name) == kYesText;
            break;
        case RegDword: {
            const std::int32_t value = reg.ReadInteger(row.name);
            if constexpr (std::is_same_v<Set, Settings>) {
                if (row.flag != nullptr) {
                    s.*row.flag = value != 0;
                    break;
                }
            }
            s.*row.number = value;
            break;
        }
        default:  // RegBinary
            schemesStored = reg.ReadBinaryData(row.name, &(s.*row.scheme), sizeof(Guid)) > 0 || schemesStored;
            break;
    }
}

template <typename Set>
void Write(Registry& reg, const SettingRow& row, const Set& s) {
    if (row.scheme != nullptr) {
        reg.WriteBinaryData(row.name, &(s.*row.scheme), sizeof(Guid));
    } else if (row.number != nullptr) {
        reg.WriteInteger(row.name, s.*row.number);
    } else if constexpr (std::is_same_v<Set, Settings>) {
        reg.WriteInteger(row.name, s.*row.flag ? 1 : 0);  // a saved flag is a RegDword
    }
}

// The battery set from the subkey, over a copy of the mains set: a value the
// subkey lacks is the mains set's, and a value that cannot be read stops the
// read there, leaving it and the rest as the mains set has them.
void LoadBattery(Registry& reg, Settings& s) {
    s.Battery = s.Mains();
    s.BatteryStored = false;
    if (!reg.OpenKeyReadOnly(kBatteryKey)) return;
    s.BatteryStored = true;
    bool unused = false;
    for (const SettingRow& row : kSettingRows) {
        if (!row.PerSource()) continue;
        try {
            Read(reg, row, s.Battery, unused);
        } catch (const RegistryError& e) {
            throw InBatteryKey(e, row.name);
        }
    }
}

}  // namespace

void LoadSettings(IRegistryPort& registry, Settings& s, bool* schemesStored) {
    bool unasked = false;
    bool& stored = schemesStored != nullptr ? *schemesStored : unasked;
    stored = false;
    Registry reg(registry);
    s.BatteryStored = false;  // until the subkey is read: the battery set follows
    if (!reg.OpenKeyReadOnly(kSettingsKey)) {
        ApplyDefaultsFrom(0, s);
        return;
    }
    std::size_t row = 0;
    try {
        for (; row < kSettingCount; ++row) Read(reg, kSettingRows[row], s, stored);
    } catch (const RegistryError&) {
        ApplyDefaultsFrom(row, s);
        throw;
    }
    LoadBattery(reg, s);
}

void SaveSettings(IRegistryPort& registry, const Settings& s) {
    Registry reg(registry);
    if (!reg.OpenKey(kSettingsKey, true)) return;
    for (const std::size_t row : kSaveOrder) Write(reg, kSettingRows[row], s);
    if (!s.BatteryStored || !reg.OpenKey(kBatteryKey, true)) return;
    for (const std::size_t row : kSaveOrder)
        if (kSettingRows[row].PerSource()) {
            try {
                Write(reg, kSettingRows[row], s.Battery);
            } catch (const RegistryError& e) {
                throw InBatteryKey(e, kSettingRows[row].name);
            }
        }
}

bool MarkNoticeShown(IRegistryPort& registry) {
    Registry reg(registry);
    if (!reg.OpenKey(kSettingsKey, true)) return false;
    reg.WriteString(kNoticeRow.name, kYesText);
    return true;
}

}  // namespace kvl
