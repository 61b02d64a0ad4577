/*
 * Checks how settings are loaded from and saved to a registry key, using an in-memory registry
 * that can refuse opens or writes and records what was written. The tests keep their own table of
 * the stored format, compare the program's rows with it and then use it to work out the expected
 * bytes. Loads and saves start from prepared states whose values differ, so a skipped or misplaced
 * value shows up. Error cases also check that no key stays open.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "MemoryPorts.h"
#include "SettingsValues.h"
#include "StoredSettings.h"
#include "platform/Registry.h"
#include "settings/SettingsStore.h"

namespace kvl::test {
namespace {

// The program's rows against the stored format as the tests know it: the
// same values in the same read order, each with its type, member, default
// and place in a save. The complete state must differ from every default,
// or a load that skipped the value would go unseen.
TEST(SettingRows, AreTheStoredFormat) {
    // Must stop the test on a mismatch: the loop below uses one index for both tables and would
    // run past the end of a shorter one.
    ASSERT_EQ(std::size(kSettingRows), std::size(kStoredFormat))
        << "a value was added or removed on one side";
    const Settings defaults = DefaultSettings(), full = FullState();
    for (std::size_t i = 0; i < std::size(kStoredFormat); ++i) {
        const SettingRow& got = kSettingRows[i];
        const SettingRow& want = kStoredFormat[i];
        SCOPED_TRACE(want.name);
        EXPECT_STREQ(got.name, want.name) << "read as value " << i + 1;
        EXPECT_EQ(got.type, want.type);
        // These are pointers to members, null where a row is of another kind. Comparing the three
        // together catches both a wrong member and a wrong kind.
        EXPECT_TRUE(got.flag == want.flag && got.number == want.number && got.scheme == want.scheme)
            << "another member";
        EXPECT_EQ(got.savedAt, want.savedAt) << "another place in a save";
        // A flag shares the numeric default column, where anything but zero means true.
        if (want.flag != nullptr) EXPECT_EQ(defaults.*want.flag, want.numberDefault != 0) << "the default";
        if (want.number != nullptr) EXPECT_EQ(defaults.*want.number, want.numberDefault) << "the default";
        if (want.scheme != nullptr) EXPECT_TRUE(defaults.*want.scheme == want.schemeDefault) << "the default";
        EXPECT_FALSE(SameValue(want, full, defaults)) << "the complete state holds the default";
        // Values kept per power source must differ between the two sets, or a load that mixed the
        // sets up would go unseen.
        if (want.PerSource()) {
            EXPECT_FALSE(SameValue(want, BatterySet(), full.Mains()))
                << "the battery set holds the mains value";
        }
    }
}

class StoredValues : public ::testing::TestWithParam<StoredRow> {};

// Each row alters one complete key before the load. The target starts as BeforeState rather than
// fresh, so the comparison also covers what the load left alone or replaced.
TEST_P(StoredValues, LoadOrFailWithItsTextAndRecover) {
    const StoredRow& row = GetParam();
    MemoryRegistry reg;
    PlantFullKey(reg);
    row.change(reg);
    Settings got = BeforeState();
    const auto error = Load(reg, got);
    ExpectRowLoaded(row, error, got);
    EXPECT_EQ(reg.OpenKeys(), 0u) << "the key is closed on every path";
    EXPECT_TRUE(reg.writes.empty()) << "loading writes nothing";
}

// Row names become test names, so they must be unique and consist of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Settings, StoredValues, ::testing::ValuesIn(kStoredRows),
                         [](const auto& info) { return std::string(info.param.name); });

// Whether the scheme catalogue may still choose the schemes of a first run.
TEST(SettingsStore, ToldWhetherEitherSchemeCameFromTheKey) {
    const auto both = [](MemoryRegistry& reg) {
        reg.Erase(kKey, "lowscheme");
        reg.Erase(kKey, "highscheme");
    };
    // One scheme is enough for true, while empty data counts as no scheme. An error does not undo
    // the answer: a highscheme of the wrong type stops the load after lowscheme was read, and the
    // flag stays true; without lowcpu the load stops before either scheme, and it is false.
    const struct {
        const char* label;
        std::function<void(MemoryRegistry&)> change;  // applied to the complete key
        bool stored;
    } rows[] = {
        {"complete", [](MemoryRegistry&) {}, true},
        {"no_key", [](MemoryRegistry& reg) { reg.refuseOpen = true; }, false},
        {"neither", both, false},
        {"low_only", Remove("highscheme"), true},
        {"high_only", Remove("lowscheme"), true},
        {"both_empty",
         [](MemoryRegistry& reg) {
             reg.Set(kKey, "lowscheme", RegBinary, {});
             reg.Set(kKey, "highscheme", RegBinary, {});
         },
         false},
        {"error_before_them", Remove("lowcpu"), false},
        {"low_then_an_error", Plant("highscheme", RegDword, {1, 0, 0, 0}), true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        MemoryRegistry reg;
        PlantFullKey(reg);
        r.change(reg);
        Settings s;
        // Starts as the opposite of the expected answer, so a load that never sets it fails the
        // row, even when it ends in an error.
        bool stored = !r.stored;
        try {
            LoadSettings(reg, s, &stored);
        } catch (const RegistryError&) {
        }
        EXPECT_EQ(stored, r.stored);
    }
}

// A missing key is no error. Loading must not create it either, since a read is no reason to leave
// traces in the registry.
TEST(SettingsStore, FirstRunTakesTheDefaultsAndCreatesNothing) {
    MemoryRegistry reg;
    Settings s;
    s.LowScheme = kG1;  // the defaults replace whatever was there
    EXPECT_FALSE(Load(reg, s).has_value());
    ExpectSettings(s, DefaultState());
    EXPECT_FALSE(reg.HasKey(kKey));
}

TEST(SettingsStore, SaveWritesTheSevenValuesWithTheirTypesAndSizes) {
    MemoryRegistry reg;
    Settings s = FullState();
    // Set to differ from the default, so the loop below can show that a save leaves this value out
    // even when it is true.
    s.FNoticeShown = true;
    SaveSettings(reg, s);
    EXPECT_EQ(reg.writes, PromisedSaveOrder());
    for (const SettingRow& row : kStoredFormat) {
        SCOPED_TRACE(row.name);
        const auto* v = reg.Find(kKey, row.name);
        if (row.savedAt == kNotSaved) {
            EXPECT_EQ(v, nullptr) << "not part of a save";
            continue;
        }
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->type, row.type);
        EXPECT_EQ(v->data, StoredBytes(row, s));
    }
    EXPECT_EQ(reg.OpenKeys(), 0u);

    Settings back;
    EXPECT_FALSE(Load(reg, back).has_value());
    back.FNoticeShown = s.FNoticeShown;  // not saved, not read back
    ExpectSettings(back, s);
}

TEST(SettingsStore, SaveWithoutAKeySaysNothingAndARefusedWriteStopsThere) {
    MemoryRegistry reg;
    // A key that cannot be opened makes the save give up silently, unlike a refused value, which
    // raises an error.
    reg.refuseOpen = true;
    EXPECT_NO_THROW(SaveSettings(reg, FullState()));
    EXPECT_TRUE(reg.writes.empty());

    MemoryRegistry refusing;
    refusing.refusedWrites = {"checkstime"};
    try {
        SaveSettings(refusing, FullState());
        FAIL() << "a refused write raises";
    } catch (const RegistryError& e) {
        EXPECT_EQ(e.Message, "Failed to set data for 'checkstime'");
    }
    // The values before the refused one stay written; nothing is rolled back and nothing after it
    // is tried.
    EXPECT_EQ(refusing.writes, (std::vector<std::string>{"lowcpu", "highcpu"}));
    EXPECT_EQ(refusing.OpenKeys(), 0u);
}

// The subkey is written once the battery set is its own, after the key's
// values and in their order; a battery set that follows writes nothing.
TEST(SettingsStore, TheBatterySetIsSavedInItsSubkeyOnceItIsItsOwn) {
    MemoryRegistry following;
    SaveSettings(following, FullState());
    EXPECT_FALSE(following.HasKey(kBatteryPath)) << "a battery set that follows the mains set";

    MemoryRegistry reg;
    const Settings s = BatteryFullState();
    SaveSettings(reg, s);
    // The expected order is the key's own values followed by the same names under the subkey.
    // "paused" is left out of the second round because it is not kept per source.
    std::vector<std::string> order = PromisedSaveOrder();
    for (const std::string& name : PromisedSaveOrder())
        if (name != "paused") order.push_back(kBatteryPath + "\\" + name);
    EXPECT_EQ(reg.writes, order);
    for (const SettingRow& row : kStoredFormat) {
        SCOPED_TRACE(row.name);
        const auto* v = reg.Find(kBatteryPath, row.name);
        if (!row.PerSource()) {
            EXPECT_EQ(v, nullptr) << "kept once, in the key";
            continue;
        }
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->type, row.type);
        EXPECT_EQ(v->data, StoredBytes(row, s.Battery));
        // Both sets use the same value names, so this catches a battery value written into the key
        // itself.
        EXPECT_EQ(reg.Find(kKey, row.name)->data, StoredBytes(row, s.Mains())) << "the mains set stays";
    }
    EXPECT_EQ(reg.OpenKeys(), 0u);
    Settings back = BeforeState();
    EXPECT_FALSE(Load(reg, back).has_value());
    back.FNoticeShown = s.FNoticeShown;
    ExpectSettings(back, s);

    MemoryRegistry refusing;
    // Only the subkey's mintime is refused, so the mains value of that name gets through first.
    // The message gives the path relative to the key, and both the key and its subkey must be
    // closed after the error.
    refusing.refusedWrites = {kBatteryPath + "\\mintime"};
    try {
        SaveSettings(refusing, s);
        FAIL() << "a refused write raises";
    } catch (const RegistryError& e) {
        EXPECT_EQ(e.Message, "Failed to set data for 'Battery\\mintime'");
    }
    EXPECT_EQ(refusing.Find(kBatteryPath, "mintime"), nullptr);
    EXPECT_EQ(refusing.OpenKeys(), 0u);
}

TEST(SettingsStore, NoticeFlagIsWrittenAsYesAndKeepsTheRest) {
    MemoryRegistry reg;
    PlantFullKey(reg);
    // Planted with a capital letter so that the rewrite to "yes" can be seen in the bytes, which
    // include the closing zero.
    reg.SetString(kKey, "MShown", "Yes");
    EXPECT_TRUE(MarkNoticeShown(reg));
    const auto* v = reg.Find(kKey, "MShown");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->type, RegSz);
    EXPECT_EQ(v->data, (std::vector<std::uint8_t>{'y', 'e', 's', 0}));
    // The full key together with this flag holds one value per row, so an unchanged count means
    // the write replaced the value and added none.
    EXPECT_EQ(reg.KeyValues(kKey)->size(), std::size(kSettingRows)) << "nothing is ever deleted";
    Settings s;
    EXPECT_FALSE(Load(reg, s).has_value());
    EXPECT_TRUE(s.FNoticeShown);

    // Marking the notice creates a missing key, which loading does not do.
    MemoryRegistry first;
    EXPECT_TRUE(MarkNoticeShown(first)) << "creates the key on a first run";
    EXPECT_TRUE(first.HasKey(kKey));

    // A refused open comes back as false, not as an error to catch.
    MemoryRegistry closed;
    closed.refuseOpen = true;
    EXPECT_FALSE(MarkNoticeShown(closed));
}

}  // namespace
}  // namespace kvl::test
