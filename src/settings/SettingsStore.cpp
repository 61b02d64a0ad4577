#include "settings/SettingsStore.h"

#include <array>
#include <cstddef>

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

void Read(Registry& reg, const SettingRow& row, Settings& s, bool& schemesStored) {
    switch (row.type) {
        case RegSz:
            s.*row.flag = reg.ReadString(row.name) == kYesText;
            break;
        case RegDword: {
            const std::int32_t value = reg.ReadInteger(row.name);
            if (row.flag != nullptr)
                s.*row.flag = value != 0;
            else
                s.*row.number = value;
            break;
        }
        default:  // RegBinary
            schemesStored = reg.ReadBinaryData(row.name, &(s.*row.scheme), sizeof(Guid)) > 0 || schemesStored;
            break;
    }
}

void Write(Registry& reg, const SettingRow& row, const Settings& s) {
    if (row.scheme != nullptr)
        reg.WriteBinaryData(row.name, &(s.*row.scheme), sizeof(Guid));
    else if (row.number != nullptr)
        reg.WriteInteger(row.name, s.*row.number);
    else
        reg.WriteInteger(row.name, s.*row.flag ? 1 : 0);  // a saved flag is a RegDword
}

}  // namespace

void LoadSettings(IRegistryPort& registry, Settings& s, bool* schemesStored) {
    bool unasked = false;
    bool& stored = schemesStored != nullptr ? *schemesStored : unasked;
    stored = false;
    Registry reg(registry);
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
}

void SaveSettings(IRegistryPort& registry, const Settings& s) {
    Registry reg(registry);
    if (!reg.OpenKey(kSettingsKey, true)) return;
    for (const std::size_t row : kSaveOrder) Write(reg, kSettingRows[row], s);
}

bool MarkNoticeShown(IRegistryPort& registry) {
    Registry reg(registry);
    if (!reg.OpenKey(kSettingsKey, true)) return false;
    reg.WriteString(kNoticeRow.name, kYesText);
    return true;
}

}  // namespace kvl
