// Settings states shared by the settings tests of every backend, and the
// stored format they are checked against.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "SchemeIds.h"
#include "platform/SharedState.h"
#include "platform/SystemPorts.h"
#include "settings/SettingRows.h"
#include "settings/SettingsStore.h"

namespace kvl::test {

// The stored format as users' keys and files hold it, written out here and
// nowhere else in the tests: each value's name, type, member, default and
// place in a save, in the order the store reads them. The save tests expect
// what it says; every other fixture walks the program's own rows
// (kSettingRows), which SettingRows.AreTheStoredFormat compares with these,
// so a row changed on one side alone fails there.
inline constexpr SettingRow kStoredFormat[] = {
    {"MShown", RegSz, &Settings::FNoticeShown, false, kNotSaved},
    {"paused", RegDword, &Settings::Paused, false, 7},
    {"lowcpu", RegDword, &Settings::FLowCpu, 20, 1},
    {"highcpu", RegDword, &Settings::FHighCpu, 75, 2},
    {"checkstime", RegDword, &Settings::FChecksTime, 1000, 3},
    {"mintime", RegDword, &Settings::FMinTime, 4000, 4},
    {"lowscheme", RegBinary, &Settings::LowScheme, kSaver, 5},
    {"highscheme", RegBinary, &Settings::HighScheme, kBalanced, 6},
};

// The names of the saved values in the order a save writes them.
inline std::vector<std::string> PromisedSaveOrder() {
    std::vector<std::string> names;
    for (int place = 1;; ++place) {
        const std::size_t before = names.size();
        for (const SettingRow& row : kStoredFormat)
            if (row.savedAt == place) names.emplace_back(row.name);
        if (names.size() == before) return names;
    }
}

inline constexpr Guid kG1 = ParseGuid("{11111111-2222-3333-4455-66778899aabb}");
inline constexpr Guid kG2 = ParseGuid("{99999999-8888-7777-6655-443322110000}");

// A complete stored state in which every value differs from its default
// (SettingRows.AreTheStoredFormat checks that it does, row by row).
inline Settings FullState() {
    Settings s;
    s.FNoticeShown = true;
    s.Paused = true;
    s.FLowCpu = 30;
    s.FHighCpu = 60;
    s.FChecksTime = 1500;
    s.FMinTime = 6000;
    s.LowScheme = kG1;
    s.HighScheme = kG2;
    return s;
}

// A battery set that differs from the complete state's mains set in every
// value (SettingRows.AreTheStoredFormat checks that it does).
inline SchemeSet BatterySet() {
    SchemeSet b;
    b.FLowCpu = 10;
    b.FHighCpu = 45;
    b.FChecksTime = 2000;
    b.FMinTime = 9000;
    b.LowScheme = kG2;
    b.HighScheme = kG1;
    return b;
}

// The complete state with a battery set of its own.
inline Settings BatteryFullState() {
    Settings s = FullState();
    s.Battery = BatterySet();
    s.BatteryStored = true;
    return s;
}

inline Settings DefaultState() {
    return DefaultSettings();
}

// What a state held before loading: differs from the stored and the default
// values alike, so whatever loading leaves untouched shows.
inline constexpr Guid kBefore = ParseGuid("{0f0e0d0c-0b0a-0908-0706-050403020100}");
inline Settings BeforeState() {
    Settings s;
    for (const SettingRow& row : kSettingRows) {
        if (row.flag != nullptr) s.*row.flag = true;
        if (row.number != nullptr) s.*row.number = -7;
        if (row.scheme != nullptr) s.*row.scheme = kBefore;
    }
    s.Battery = s.Mains();
    s.BatteryStored = true;
    return s;
}

// The defaults for `name` and every value read after it: after a value that
// cannot be read, it and every later one take their defaults.
inline void DefaultsFrom(const std::string& name, Settings& s) {
    bool on = false;
    for (const SettingRow& row : kSettingRows) {
        on = on || name == row.name;
        if (on) row.ApplyDefault(s);
    }
    EXPECT_TRUE(on) << "the store reads no value named " << name;
}

inline bool SameValue(const SettingRow& row, const Settings& a, const Settings& b) {
    if (row.flag != nullptr) return a.*row.flag == b.*row.flag;
    if (row.number != nullptr) return a.*row.number == b.*row.number;
    return a.*row.scheme == b.*row.scheme;
}
inline bool SameValue(const SettingRow& row, const SchemeSet& a, const SchemeSet& b) {
    if (row.number != nullptr) return a.*row.number == b.*row.number;
    return a.*row.scheme == b.*row.scheme;
}

// The value of one row as text, for the messages of a failed comparison.
inline std::string ValueText(const SettingRow& row, const SchemeSet& s) {
    if (row.number != nullptr) return std::to_string(s.*row.number);
    const Guid& g = s.*row.scheme;
    char text[40];
    std::snprintf(text, sizeof text, "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}",
                  static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2],
                  g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}
inline std::string ValueText(const SettingRow& row, const Settings& s) {
    if (row.flag != nullptr) return s.*row.flag ? "true" : "false";
    return ValueText(row, s.Mains());
}

// Every stored setting, compared one by one so a failure names the value,
// and the battery set as it applies (the mains set while it follows that).
inline void ExpectSettings(const Settings& got, const Settings& want) {
    for (const SettingRow& row : kSettingRows)
        EXPECT_TRUE(SameValue(row, got, want))
            << row.name << " is " << ValueText(row, got) << ", not " << ValueText(row, want);
    EXPECT_EQ(got.BatteryStored, want.BatteryStored) << "whether the battery set is its own";
    for (const SettingRow& row : kSettingRows) {
        if (!row.PerSource()) continue;
        EXPECT_TRUE(SameValue(row, got.For(true), want.For(true)))
            << "Battery\\" << row.name << " is " << ValueText(row, got.For(true)) << ", not "
            << ValueText(row, want.For(true));
    }
}

}  // namespace kvl::test
