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
#include "settings/SettingsStore.h"

namespace kvl::test {

inline const std::string kKey = "Software\\KVLPowerCtrl";

inline std::vector<std::uint8_t> Bytes(const Guid& g) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(&g);
    return std::vector<std::uint8_t>(p, p + sizeof g);
}

// A complete stored key, different from the defaults in every value.
inline void PlantFullKey(MemoryRegistry& reg) {
    reg.SetString(kKey, "MShown", "yes");
    reg.SetDword(kKey, "paused", 1);
    reg.SetDword(kKey, "lowcpu", 30);
    reg.SetDword(kKey, "highcpu", 60);
    reg.SetDword(kKey, "checkstime", 1500);
    reg.SetDword(kKey, "mintime", 6000);
    reg.Set(kKey, "lowscheme", RegBinary, Bytes(kG1));
    reg.Set(kKey, "highscheme", RegBinary, Bytes(kG2));
}

struct StoredRow {
    const char* name;
    std::function<void(MemoryRegistry&)> change;  // applied to the complete key
    const char* error;                            // nullptr: loads without an error
    std::function<void(SharedState&)> expect;     // applied to the complete state
};

inline void Defaults(SharedState& s, int fromStep) {
    const SharedState d = DefaultState();
    if (fromStep <= 0) s.FNoticeShown = d.FNoticeShown;
    if (fromStep <= 1) s.Paused = d.Paused;
    if (fromStep <= 2) s.FLowCpu = d.FLowCpu;
    if (fromStep <= 3) s.FHighCpu = d.FHighCpu;
    if (fromStep <= 4) s.FChecksTime = d.FChecksTime;
    if (fromStep <= 5) s.FMinTime = d.FMinTime;
    if (fromStep <= 6) s.LowScheme = d.LowScheme;
    if (fromStep <= 7) s.HighScheme = d.HighScheme;
}

inline auto Remove(const char* name) {
    return [name](MemoryRegistry& reg) { reg.Erase(kKey, name); };
}
inline auto Plant(const char* name, std::uint32_t type, std::vector<std::uint8_t> data) {
    return [=](MemoryRegistry& reg) { reg.Set(kKey, name, type, data); };
}
inline std::vector<std::uint8_t> Text(const std::string& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); }

inline const StoredRow kStoredRows[] = {
    {"complete", [](MemoryRegistry&) {}, nullptr, [](SharedState&) {}},
    {"mshown_missing", Remove("MShown"), nullptr, [](SharedState& s) { s.FNoticeShown = false; }},
    {"mshown_other_case", Plant("MShown", RegSz, Text(std::string("Yes\0", 4))), nullptr,
     [](SharedState& s) { s.FNoticeShown = false; }},
    {"mshown_longer", Plant("MShown", RegSz, Text(std::string("yess\0", 5))), nullptr,
     [](SharedState& s) { s.FNoticeShown = false; }},
    {"mshown_empty", Plant("MShown", RegSz, {}), nullptr, [](SharedState& s) { s.FNoticeShown = false; }},
    {"mshown_without_nul", Plant("MShown", RegSz, Text("yes")), nullptr, [](SharedState&) {}},
    {"mshown_ends_at_first_nul", Plant("MShown", RegSz, Text(std::string("yes\0junk", 8))), nullptr,
     [](SharedState&) {}},
    {"mshown_expand_sz", Plant("MShown", RegExpandSz, Text(std::string("yes\0", 4))), nullptr,
     [](SharedState&) {}},
    {"mshown_huge", Plant("MShown", RegSz, std::vector<std::uint8_t>(1 << 20, 'y')), nullptr,
     [](SharedState& s) { s.FNoticeShown = false; }},
    {"mshown_dword", Plant("MShown", RegDword, {1, 0, 0, 0}), "Invalid data type for 'MShown'",
     [](SharedState& s) { Defaults(s, 0); }},
    {"mshown_empty_binary", Plant("MShown", RegBinary, {}), "Invalid data type for 'MShown'",
     [](SharedState& s) { Defaults(s, 0); }},
    {"paused_missing", Remove("paused"), "Failed to get data for 'paused'", [](SharedState& s) { Defaults(s, 1); }},
    {"paused_any_nonzero", Plant("paused", RegDword, {0, 0, 0, 0x80}), nullptr, [](SharedState&) {}},
    {"paused_zero", Plant("paused", RegDword, {0, 0, 0, 0}), nullptr, [](SharedState& s) { s.Paused = false; }},
    {"paused_string", Plant("paused", RegSz, Text(std::string("1\0", 2))), "Invalid data type for 'paused'",
     [](SharedState& s) { Defaults(s, 1); }},
    {"lowcpu_missing", Remove("lowcpu"), "Failed to get data for 'lowcpu'", [](SharedState& s) { Defaults(s, 2); }},
    {"lowcpu_negative", Plant("lowcpu", RegDword, {0xFF, 0xFF, 0xFF, 0xFF}), nullptr,
     [](SharedState& s) { s.FLowCpu = -1; }},
    {"highcpu_binary", Plant("highcpu", RegBinary, {60, 0, 0, 0}), "Invalid data type for 'highcpu'",
     [](SharedState& s) { Defaults(s, 3); }},
    {"checkstime_below_slider", Plant("checkstime", RegDword, {100, 0, 0, 0}), nullptr,
     [](SharedState& s) { s.FChecksTime = 100; }},
    {"checkstime_too_long", Plant("checkstime", RegDword, {1, 2, 3, 4, 5, 6, 7, 8}),
     "Failed to get data for 'checkstime'", [](SharedState& s) { Defaults(s, 4); }},
    {"checkstime_empty", Plant("checkstime", RegDword, {}), "Failed to get data for 'checkstime'",
     [](SharedState& s) { Defaults(s, 4); }},
    {"mintime_short", Plant("mintime", RegDword, {1, 2}), "Failed to get data for 'mintime'",
     [](SharedState& s) { Defaults(s, 5); }},
    {"mintime_qword", Plant("mintime", RegQword, {1, 2, 3, 4, 0, 0, 0, 0}), "Invalid data type for 'mintime'",
     [](SharedState& s) { Defaults(s, 5); }},
    // A missing identifier stays as it was: all zero in a fresh process.
    {"lowscheme_missing", Remove("lowscheme"), nullptr, [](SharedState& s) { s.LowScheme = Guid{}; }},
    {"lowscheme_short", Plant("lowscheme", RegBinary, {0xAA, 0xBB, 0xCC, 0xDD}), nullptr,
     [](SharedState& s) { s.LowScheme = Guid{}; s.LowScheme.Data1 = 0xDDCCBBAA; }},
    {"lowscheme_empty", Plant("lowscheme", RegBinary, {}), nullptr, [](SharedState& s) { s.LowScheme = Guid{}; }},
    {"lowscheme_too_long", Plant("lowscheme", RegBinary, std::vector<std::uint8_t>(17, 1)),
     "Invalid data type for 'lowscheme'", [](SharedState& s) { Defaults(s, 6); }},
    {"lowscheme_string", Plant("lowscheme", RegSz, Text(std::string("abc\0", 4))),
     "Invalid data type for 'lowscheme'", [](SharedState& s) { Defaults(s, 6); }},
    {"highscheme_other_type", Plant("highscheme", RegNone, Bytes(kG1)), nullptr,
     [](SharedState& s) { s.HighScheme = kG1; }},
    {"highscheme_dword", Plant("highscheme", RegDword, {1, 0, 0, 0}), "Invalid data type for 'highscheme'",
     [](SharedState& s) { Defaults(s, 7); }},
    // A key that exists never falls back to the defaults as a whole.
    {"empty_key",
     [](MemoryRegistry& reg) {
         for (const char* n : {"MShown", "paused", "lowcpu", "highcpu", "checkstime", "mintime", "lowscheme",
                               "highscheme"})
             reg.Erase(kKey, n);
     },
     "Failed to get data for 'paused'", [](SharedState& s) { s.FNoticeShown = false; Defaults(s, 1); }},
};

// Loads into `s`; returns the error text, if any.
inline std::optional<std::string> Load(IRegistryPort& reg, SharedState& s) {
    try {
        LoadSettings(reg, s);
    } catch (const RegistryError& e) {
        return e.Message;
    }
    return std::nullopt;
}

// What loading the row's key gave against what the row says it must.
inline void ExpectRowLoaded(const StoredRow& row, const std::optional<std::string>& error, const SharedState& got) {
    if (row.error) {
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(*error, row.error);
    } else {
        EXPECT_FALSE(error.has_value()) << *error;
    }
    SharedState want = FullState();
    row.expect(want);
    ExpectSettings(got, want);
}

}  // namespace kvl::test
