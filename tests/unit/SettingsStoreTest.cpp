#include <gtest/gtest.h>

#include <functional>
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

class StoredValues : public ::testing::TestWithParam<StoredRow> {};

TEST_P(StoredValues, LoadOrFailWithItsTextAndRecover) {
    const StoredRow& row = GetParam();
    MemoryRegistry reg;
    PlantFullKey(reg);
    row.change(reg);
    SharedState got = BeforeState();
    const auto error = Load(reg, got);
    ExpectRowLoaded(row, error, got);
    EXPECT_EQ(reg.OpenKeys(), 0u) << "the key is closed on every path";
    EXPECT_TRUE(reg.writes.empty()) << "loading writes nothing";
}

INSTANTIATE_TEST_SUITE_P(Settings, StoredValues, ::testing::ValuesIn(kStoredRows),
                         [](const auto& info) { return std::string(info.param.name); });

// Whether the scheme catalogue may still choose the schemes of a first run.
TEST(SettingsStore, ToldWhetherEitherSchemeCameFromTheKey) {
    const auto both = [](MemoryRegistry& reg) {
        reg.Erase(kKey, "lowscheme");
        reg.Erase(kKey, "highscheme");
    };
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
        SharedState s;
        bool stored = !r.stored;
        try {
            LoadSettings(reg, s, &stored);
        } catch (const RegistryError&) {
        }
        EXPECT_EQ(stored, r.stored);
    }
}

TEST(SettingsStore, FirstRunTakesTheDefaultsAndCreatesNothing) {
    MemoryRegistry reg;
    SharedState s;
    s.LowScheme = kG1;  // the defaults replace whatever was there
    EXPECT_FALSE(Load(reg, s).has_value());
    ExpectSettings(s, DefaultState());
    EXPECT_FALSE(reg.HasKey(kKey));
}

TEST(SettingsStore, SaveWritesTheSevenValuesWithTheirTypesAndSizes) {
    MemoryRegistry reg;
    SharedState s = FullState();
    s.FNoticeShown = true;
    SaveSettings(reg, s);
    EXPECT_EQ(reg.writes, (std::vector<std::string>{"lowcpu", "highcpu", "checkstime", "mintime", "lowscheme",
                                                    "highscheme", "paused"}));
    struct Want {
        const char* name;
        std::uint32_t type;
        std::vector<std::uint8_t> data;
    } wants[] = {{"lowcpu", RegDword, {30, 0, 0, 0}},       {"highcpu", RegDword, {60, 0, 0, 0}},
                 {"checkstime", RegDword, {0xDC, 5, 0, 0}}, {"mintime", RegDword, {0x70, 0x17, 0, 0}},
                 {"lowscheme", RegBinary, GuidBytes(kG1)},  {"highscheme", RegBinary, GuidBytes(kG2)},
                 {"paused", RegDword, {1, 0, 0, 0}}};
    for (const auto& w : wants) {
        SCOPED_TRACE(w.name);
        const auto* v = reg.Find(kKey, w.name);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->type, w.type);
        EXPECT_EQ(v->data, w.data);
    }
    EXPECT_EQ(reg.Find(kKey, "MShown"), nullptr) << "the notice flag is not part of a save";
    EXPECT_EQ(reg.OpenKeys(), 0u);

    SharedState back;
    EXPECT_FALSE(Load(reg, back).has_value());
    back.FNoticeShown = s.FNoticeShown;  // not saved, not read back
    ExpectSettings(back, s);
}

TEST(SettingsStore, SaveWithoutAKeySaysNothingAndARefusedWriteStopsThere) {
    MemoryRegistry reg;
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
    EXPECT_EQ(refusing.writes, (std::vector<std::string>{"lowcpu", "highcpu"}));
    EXPECT_EQ(refusing.OpenKeys(), 0u);
}

TEST(SettingsStore, NoticeFlagIsWrittenAsYesAndKeepsTheRest) {
    MemoryRegistry reg;
    PlantFullKey(reg);
    reg.SetString(kKey, "MShown", "Yes");
    EXPECT_TRUE(MarkNoticeShown(reg));
    const auto* v = reg.Find(kKey, "MShown");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->type, RegSz);
    EXPECT_EQ(v->data, (std::vector<std::uint8_t>{'y', 'e', 's', 0}));
    EXPECT_EQ(reg.KeyValues(kKey)->size(), 8u) << "nothing is ever deleted";
    SharedState s;
    EXPECT_FALSE(Load(reg, s).has_value());
    EXPECT_TRUE(s.FNoticeShown);

    MemoryRegistry first;
    EXPECT_TRUE(MarkNoticeShown(first)) << "creates the key on a first run";
    EXPECT_TRUE(first.HasKey(kKey));

    MemoryRegistry closed;
    closed.refuseOpen = true;
    EXPECT_FALSE(MarkNoticeShown(closed));
}

}  // namespace
}  // namespace kvl::test
