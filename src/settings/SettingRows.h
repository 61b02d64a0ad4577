// The stored settings, one row each: the value's name in the user's key, the
// registry type it is kept as, the member of Settings it fills, what it is
// when nothing is stored, and its place in a save. The store reads, writes
// and defaults every value from these rows alone.
//
// Two orders, both as users' keys have always been read and written:
// - the rows are in the order LoadSettings reads them. A value that cannot
//   be read stops the load there; it and every row below it take their
//   defaults, the rows above keep what was read;
// - `savedAt` is the place in the order SaveSettings writes them (1 first),
//   which a refused write cuts short. It differs from the row order: the
//   pause is read second and written last. kNotSaved marks the notice flag,
//   which MarkNoticeShown alone writes.
//
// What a row's member and type say about its value:
// - a bool kept as RegSz is true for the text "yes" alone, anything else or
//   nothing being false; it is never part of a save;
// - a bool kept as RegDword is true when not zero, and is saved as 0 or 1;
// - a number is kept as RegDword;
// - a scheme identifier is kept as RegBinary of at most 16 bytes; one that
//   holds any bytes counts as a stored scheme (LoadSettings' schemesStored).
//
// The numbers and schemes make a scheme set. The key holds the set for mains
// power; its subkey "Battery" holds the same values, read and saved in the
// same orders, for battery power.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/SharedState.h"
#include "platform/SystemPorts.h"
#include "platform/Types.h"

namespace kvl {

inline constexpr Guid kDefaultLowScheme = ParseGuid("{a1841308-3541-4fab-bc81-f71556f20b4a}");  // power saver
inline constexpr Guid kDefaultHighScheme = ParseGuid("{381b4222-f694-41f0-9685-ff5bb260df2e}");  // balanced

// What a bool kept as RegSz holds when it is true.
inline constexpr char kYesText[] = "yes";

inline constexpr int kNotSaved = 0;

struct SettingRow {
    const char* name;
    std::uint32_t type;  // RegSz, RegDword or RegBinary
    // The member it fills: exactly one of the three is set. Numbers and
    // schemes belong to a scheme set, kept once for each power source.
    bool Settings::*flag = nullptr;
    std::int32_t SchemeSet::*number = nullptr;
    Guid SchemeSet::*scheme = nullptr;
    std::int32_t numberDefault = 0;  // of a flag (0 or 1) or a number
    Guid schemeDefault{};
    int savedAt = kNotSaved;

    constexpr SettingRow(const char* n, std::uint32_t t, bool Settings::*m, bool byDefault, int saved)
        : name(n), type(t), flag(m), numberDefault(byDefault ? 1 : 0), savedAt(saved) {}
    constexpr SettingRow(const char* n, std::uint32_t t, std::int32_t SchemeSet::*m, std::int32_t byDefault,
                         int saved)
        : name(n), type(t), number(m), numberDefault(byDefault), savedAt(saved) {}
    constexpr SettingRow(const char* n, std::uint32_t t, Guid SchemeSet::*m, Guid byDefault, int saved)
        : name(n), type(t), scheme(m), schemeDefault(byDefault), savedAt(saved) {}

    // Whether each power source has the value (in its scheme set); else the
    // program has it once, in the main key.
    constexpr bool PerSource() const noexcept { return flag == nullptr; }

    constexpr void ApplyDefault(Settings& s) const noexcept {
        if (flag != nullptr) s.*flag = numberDefault != 0;
        if (number != nullptr) s.*number = numberDefault;
        if (scheme != nullptr) s.*scheme = schemeDefault;
    }
    // The value of `from` into `to`; of a scheme set's value only.
    constexpr void Copy(const SchemeSet& from, SchemeSet& to) const noexcept {
        if (number != nullptr) to.*number = from.*number;
        if (scheme != nullptr) to.*scheme = from.*scheme;
    }
};

// When nothing is stored: the notice not yet shown, running, low below 20 %,
// high above 75 %, a check a second, a hold of 4 s, Power saver and Balanced.
inline constexpr SettingRow kSettingRows[] = {
    {"MShown", RegSz, &Settings::FNoticeShown, false, kNotSaved},
    {"paused", RegDword, &Settings::Paused, false, 7},
    {"lowcpu", RegDword, &Settings::FLowCpu, 20, 1},
    {"highcpu", RegDword, &Settings::FHighCpu, 75, 2},
    {"checkstime", RegDword, &Settings::FChecksTime, 1000, 3},
    {"mintime", RegDword, &Settings::FMinTime, 4000, 4},
    {"lowscheme", RegBinary, &Settings::LowScheme, kDefaultLowScheme, 5},
    {"highscheme", RegBinary, &Settings::HighScheme, kDefaultHighScheme, 6},
};

inline constexpr std::size_t kSettingCount = sizeof kSettingRows / sizeof kSettingRows[0];

constexpr std::size_t SavedCount() noexcept {
    std::size_t n = 0;
    for (const SettingRow& row : kSettingRows) n += row.savedAt != kNotSaved ? 1 : 0;
    return n;
}

// The row that keeps `member`.
constexpr const SettingRow& RowOf(bool Settings::*member) {
    for (const SettingRow& row : kSettingRows)
        if (row.flag == member) return row;
    throw "no row keeps this member";  // stops constant evaluation
}

// What the store relies on, checked where the rows are written.
constexpr bool RowsAreWellFormed() noexcept {
    for (std::size_t i = 0; i < kSettingCount; ++i) {
        const SettingRow& row = kSettingRows[i];
        const bool typed = row.flag != nullptr     ? row.type == RegSz || row.type == RegDword
                           : row.number != nullptr ? row.type == RegDword
                                                   : row.scheme != nullptr && row.type == RegBinary;
        if (!typed) return false;
        if (row.type == RegSz && row.savedAt != kNotSaved) return false;
        if (row.savedAt < kNotSaved) return false;
        for (std::size_t j = 0; j < i; ++j) {
            if (std::string_view(kSettingRows[j].name) == row.name) return false;
            if (row.savedAt != kNotSaved && kSettingRows[j].savedAt == row.savedAt) return false;
        }
    }
    for (std::size_t place = 1; place <= SavedCount(); ++place) {
        bool taken = false;
        for (const SettingRow& row : kSettingRows) taken = taken || row.savedAt == static_cast<int>(place);
        if (!taken) return false;
    }
    return true;
}
static_assert(RowsAreWellFormed(),
              "each row: a member, the type its kind is kept as, its own name; saved places 1..n once each, "
              "none for a text");

// What every setting is when nothing is stored.
constexpr Settings DefaultSettings() noexcept {
    Settings s;
    for (const SettingRow& row : kSettingRows) row.ApplyDefault(s);
    return s;
}

}  // namespace kvl
