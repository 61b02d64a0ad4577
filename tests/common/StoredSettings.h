// The table of stored settings keys that every settings backend must read
// as the registry does: each row changes a complete key and names the error
// text and the state that loading it gives.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "MemoryPorts.h"
#include "SettingsValues.h"
#include "platform/Registry.h"
#include "platform/SharedState.h"
#include "settings/SettingRows.h"
#include "settings/SettingsStore.h"

namespace kvl::test {

inline const std::string kKey = "Software\\KVLPowerCtrl";
inline const std::string kBatteryPath = kKey + "\\Battery";
// The keys a stored state is planted in, the battery set's last.
inline const std::string* const kStoredKeys[] = {&kKey, &kBatteryPath};

inline std::vector<std::uint8_t> GuidBytes(const Guid& g) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(&g);
    return std::vector<std::uint8_t>(p, p + sizeof g);
}

// The bytes a key holds for one row's value in `s`: a true text flag as
// "yes" with its NUL (a false one as an empty text), a flag as the DWORD 0
// or 1, a number as its little-endian DWORD, a scheme as its 16 bytes.
inline std::vector<std::uint8_t> StoredBytes(const SettingRow& row, const SchemeSet& s) {
    if (row.scheme != nullptr) return GuidBytes(s.*row.scheme);
    const auto v = static_cast<std::uint32_t>(s.*row.number);
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
}
inline std::vector<std::uint8_t> StoredBytes(const SettingRow& row, const Settings& s) {
    if (row.PerSource()) return StoredBytes(row, s.Mains());
    if (row.type == RegSz)
        return s.*row.flag ? std::vector<std::uint8_t>{'y', 'e', 's', 0} : std::vector<std::uint8_t>{0};
    const auto v = static_cast<std::uint32_t>(s.*row.flag ? 1 : 0);
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
}

// A complete stored key, different from the defaults in every value.
inline void PlantFullKey(MemoryRegistry& reg) {
    const Settings full = FullState();
    for (const SettingRow& row : kSettingRows) reg.Set(kKey, row.name, row.type, StoredBytes(row, full));
}

// A complete battery set in the subkey.
inline void PlantBatteryKey(MemoryRegistry& reg) {
    const Settings full = BatteryFullState();
    for (const SettingRow& row : kSettingRows)
        if (row.PerSource()) reg.Set(kBatteryPath, row.name, row.type, StoredBytes(row, full.Battery));
}

struct StoredRow {
    const char* name;
    std::function<void(MemoryRegistry&)> change;  // applied to the complete key
    const char* error;                            // nullptr: loads without an error
    std::function<void(Settings&)> expect;        // applied to the complete state
};

// The battery set in the subkey, then `change` applied to the subkey.
inline auto WithBattery(std::function<void(MemoryRegistry&)> change = nullptr) {
    return [change](MemoryRegistry& reg) {
        PlantBatteryKey(reg);
        if (change) change(reg);
    };
}
inline auto RemoveBattery(const char* name) {
    return [name](MemoryRegistry& reg) { reg.Erase(kBatteryPath, name); };
}
inline auto PlantBattery(const char* name, std::uint32_t type, std::vector<std::uint8_t> data) {
    return [=](MemoryRegistry& reg) { reg.Set(kBatteryPath, name, type, data); };
}
// The battery set is its own, holding `set`.
inline auto BatteryIs(std::function<void(SchemeSet&)> change) {
    return [change](Settings& s) {
        s.Battery = BatterySet();
        s.BatteryStored = true;
        if (change) change(s.Battery);
    };
}
// The battery values from `name` on are the mains set's.
inline void MainsFrom(const char* name, Settings& s) {
    bool on = false;
    for (const SettingRow& row : kSettingRows) {
        on = on || std::string(name) == row.name;
        if (on && row.PerSource()) row.Copy(s.Mains(), s.Battery);
    }
}

inline auto Remove(const char* name) {
    return [name](MemoryRegistry& reg) { reg.Erase(kKey, name); };
}
inline auto Plant(const char* name, std::uint32_t type, std::vector<std::uint8_t> data) {
    return [=](MemoryRegistry& reg) { reg.Set(kKey, name, type, data); };
}
inline std::vector<std::uint8_t> TextBytes(const std::string& s) {
    return std::vector<std::uint8_t>(s.begin(), s.end());
}

inline const StoredRow kStoredRows[] = {
    {"complete", [](MemoryRegistry&) {}, nullptr, [](Settings&) {}},
    {"mshown_missing", Remove("MShown"), nullptr, [](Settings& s) { s.FNoticeShown = false; }},
    {"mshown_other_case", Plant("MShown", RegSz, TextBytes(std::string("Yes\0", 4))), nullptr,
     [](Settings& s) { s.FNoticeShown = false; }},
    {"mshown_longer", Plant("MShown", RegSz, TextBytes(std::string("yess\0", 5))), nullptr,
     [](Settings& s) { s.FNoticeShown = false; }},
    {"mshown_empty", Plant("MShown", RegSz, {}), nullptr, [](Settings& s) { s.FNoticeShown = false; }},
    {"mshown_without_nul", Plant("MShown", RegSz, TextBytes("yes")), nullptr, [](Settings&) {}},
    {"mshown_ends_at_first_nul", Plant("MShown", RegSz, TextBytes(std::string("yes\0junk", 8))), nullptr,
     [](Settings&) {}},
    {"mshown_expand_sz", Plant("MShown", RegExpandSz, TextBytes(std::string("yes\0", 4))), nullptr,
     [](Settings&) {}},
    {"mshown_huge", Plant("MShown", RegSz, std::vector<std::uint8_t>(1 << 20, 'y')), nullptr,
     [](Settings& s) { s.FNoticeShown = false; }},
    {"mshown_dword", Plant("MShown", RegDword, {1, 0, 0, 0}), "Invalid data type for 'MShown'",
     [](Settings& s) { DefaultsFrom("MShown", s); }},
    {"mshown_empty_binary", Plant("MShown", RegBinary, {}), "Invalid data type for 'MShown'",
     [](Settings& s) { DefaultsFrom("MShown", s); }},
    {"paused_missing", Remove("paused"), "Failed to get data for 'paused'",
     [](Settings& s) { DefaultsFrom("paused", s); }},
    {"paused_any_nonzero", Plant("paused", RegDword, {0, 0, 0, 0x80}), nullptr, [](Settings&) {}},
    {"paused_zero", Plant("paused", RegDword, {0, 0, 0, 0}), nullptr, [](Settings& s) { s.Paused = false; }},
    {"paused_string", Plant("paused", RegSz, TextBytes(std::string("1\0", 2))),
     "Invalid data type for 'paused'", [](Settings& s) { DefaultsFrom("paused", s); }},
    {"lowcpu_missing", Remove("lowcpu"), "Failed to get data for 'lowcpu'",
     [](Settings& s) { DefaultsFrom("lowcpu", s); }},
    {"lowcpu_negative", Plant("lowcpu", RegDword, {0xFF, 0xFF, 0xFF, 0xFF}), nullptr,
     [](Settings& s) { s.FLowCpu = -1; }},
    {"highcpu_binary", Plant("highcpu", RegBinary, {60, 0, 0, 0}), "Invalid data type for 'highcpu'",
     [](Settings& s) { DefaultsFrom("highcpu", s); }},
    {"checkstime_below_slider", Plant("checkstime", RegDword, {100, 0, 0, 0}), nullptr,
     [](Settings& s) { s.FChecksTime = 100; }},
    {"checkstime_too_long", Plant("checkstime", RegDword, {1, 2, 3, 4, 5, 6, 7, 8}),
     "Failed to get data for 'checkstime'", [](Settings& s) { DefaultsFrom("checkstime", s); }},
    {"checkstime_empty", Plant("checkstime", RegDword, {}), "Failed to get data for 'checkstime'",
     [](Settings& s) { DefaultsFrom("checkstime", s); }},
    {"mintime_short", Plant("mintime", RegDword, {1, 2}), "Failed to get data for 'mintime'",
     [](Settings& s) { DefaultsFrom("mintime", s); }},
    {"mintime_qword", Plant("mintime", RegQword, {1, 2, 3, 4, 0, 0, 0, 0}), "Invalid data type for 'mintime'",
     [](Settings& s) { DefaultsFrom("mintime", s); }},
    // A missing identifier stays as it was (all zero in a fresh process), and
    // a short one replaces only the bytes it has.
    {"lowscheme_missing", Remove("lowscheme"), nullptr, [](Settings& s) { s.LowScheme = kBefore; }},
    {"lowscheme_short", Plant("lowscheme", RegBinary, {0xAA, 0xBB, 0xCC, 0xDD}), nullptr,
     [](Settings& s) {
         s.LowScheme = kBefore;
         s.LowScheme.Data1 = 0xDDCCBBAA;
     }},
    {"lowscheme_empty", Plant("lowscheme", RegBinary, {}), nullptr,
     [](Settings& s) { s.LowScheme = kBefore; }},
    {"lowscheme_too_long", Plant("lowscheme", RegBinary, std::vector<std::uint8_t>(17, 1)),
     "Invalid data type for 'lowscheme'", [](Settings& s) { DefaultsFrom("lowscheme", s); }},
    {"lowscheme_string", Plant("lowscheme", RegSz, TextBytes(std::string("abc\0", 4))),
     "Invalid data type for 'lowscheme'", [](Settings& s) { DefaultsFrom("lowscheme", s); }},
    {"highscheme_other_type", Plant("highscheme", RegNone, GuidBytes(kG1)), nullptr,
     [](Settings& s) { s.HighScheme = kG1; }},
    {"highscheme_dword", Plant("highscheme", RegDword, {1, 0, 0, 0}), "Invalid data type for 'highscheme'",
     [](Settings& s) { DefaultsFrom("highscheme", s); }},
    // The battery set in its subkey: each value as the same value of the key
    // is read, a value it lacks or cannot read being the mains set's.
    {"battery_complete", WithBattery(), nullptr, BatteryIs(nullptr)},
    {"battery_empty_subkey",
     [](MemoryRegistry& reg) {
         PlantBatteryKey(reg);
         for (const SettingRow& row : kSettingRows) reg.Erase(kBatteryPath, row.name);
     },
     "Failed to get data for 'Battery\\lowcpu'", BatteryIs([](SchemeSet& b) { b = FullState().Mains(); })},
    {"battery_checkstime_missing", WithBattery(RemoveBattery("checkstime")),
     "Failed to get data for 'Battery\\checkstime'",
     [](Settings& s) {
         BatteryIs(nullptr)(s);
         MainsFrom("checkstime", s);
     }},
    {"battery_highcpu_text", WithBattery(PlantBattery("highcpu", RegSz, TextBytes(std::string("60\0", 3)))),
     "Invalid data type for 'Battery\\highcpu'",
     [](Settings& s) {
         BatteryIs(nullptr)(s);
         MainsFrom("highcpu", s);
     }},
    {"battery_lowcpu_out_of_range", WithBattery(PlantBattery("lowcpu", RegDword, {200, 0, 0, 0})), nullptr,
     BatteryIs([](SchemeSet& b) { b.FLowCpu = 200; })},
    {"battery_lowscheme_missing", WithBattery(RemoveBattery("lowscheme")), nullptr,
     BatteryIs([](SchemeSet& b) { b.LowScheme = FullState().LowScheme; })},
    {"battery_flags_stay_in_the_key", WithBattery([](MemoryRegistry& reg) {
         reg.SetDword(kBatteryPath, "paused", 0);
         reg.SetString(kBatteryPath, "MShown", "no");
     }),
     nullptr, BatteryIs(nullptr)},
    // An error in the key stops the load before the subkey: the battery set
    // follows the mains set for this run.
    {"battery_after_an_error_in_the_key",
     [](MemoryRegistry& reg) {
         PlantBatteryKey(reg);
         reg.Erase(kKey, "mintime");
     },
     "Failed to get data for 'mintime'", [](Settings& s) { DefaultsFrom("mintime", s); }},
    // A key that exists never falls back to the defaults as a whole.
    {"empty_key",
     [](MemoryRegistry& reg) {
         for (const SettingRow& row : kSettingRows) reg.Erase(kKey, row.name);
     },
     "Failed to get data for 'paused'",
     [](Settings& s) {
         s.FNoticeShown = false;
         DefaultsFrom("paused", s);
     }},
};

// Loads into `s`, which should start as BeforeState(); returns the error
// text, if any.
inline std::optional<std::string> Load(IRegistryPort& reg, Settings& s) {
    try {
        LoadSettings(reg, s);
    } catch (const RegistryError& e) {
        return e.Message;
    }
    return std::nullopt;
}

// What loading the row's key gave against what the row says it must.
inline void ExpectRowLoaded(const StoredRow& row, const std::optional<std::string>& error,
                            const Settings& got) {
    if (row.error) {
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(*error, row.error);
    } else {
        EXPECT_FALSE(error.has_value()) << *error;
    }
    Settings want = FullState();
    row.expect(want);
    ExpectSettings(got, want);
}

}  // namespace kvl::test
