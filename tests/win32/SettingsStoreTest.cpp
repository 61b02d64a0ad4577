// The settings store over CurrentUserRegistry, at the program's own key in
// Wine's real registry. The native tests cover the store's logic over the
// in-memory registry; these show that the real registry gives the same
// types, sizes and failures, so a few rows per kind of fault are enough.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "CaseLabel.h"
#include "MemoryPorts.h"
#include "SettingsValues.h"
#include "StoredRules.h"
#include "StoredSettings.h"
#include "Win32TestSupport.h"
#include "platform/Registry.h"
#include "platform/win32/Win32SystemPorts.h"
#include "settings/RuleStore.h"
#include "settings/SettingsStore.h"

namespace kvl::test {
namespace {

constexpr const char* kWin32Key = "Software\\KVLPowerCtrl";
static_assert(RegSz == REG_SZ && RegDword == REG_DWORD && RegBinary == REG_BINARY,
              "the stored format's types are the registry's own");

Bytes Raw(const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    return Bytes(p, p + size);
}
Bytes Text(const std::string& s) {
    return Raw(s.data(), s.size());
}

// The key is removed before and after every case: a case never sees what
// another one stored.
class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        Remove();
        ASSERT_FALSE(KeyExists()) << "the program's key could not be removed";
    }
    void TearDown() override { Remove(); }

    static void Remove() {
        ::RegDeleteTreeA(HKEY_CURRENT_USER, kWin32Key);
        ::RegDeleteKeyA(HKEY_CURRENT_USER, kWin32Key);
    }

    static bool KeyExists() {
        HKEY key = nullptr;
        if (::RegOpenKeyExA(HKEY_CURRENT_USER, kWin32Key, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
        ::RegCloseKey(key);
        return true;
    }

    // RegSetValueExA counts a string's NUL itself when the byte after the
    // given data is one; a byte that is not keeps the data as given.
    static void Plant(const char* name, DWORD type, const Bytes& data, const char* path = kWin32Key) {
        Bytes guarded = data;
        guarded.push_back(0xff);
        HKEY key = nullptr;
        ASSERT_EQ(::RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                    KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        const LONG result =
            ::RegSetValueExA(key, name, 0, type, guarded.data(), static_cast<DWORD>(data.size()));
        ::RegCloseKey(key);
        ASSERT_EQ(result, ERROR_SUCCESS) << "planting " << name;
    }

    static Stored Read(const char* name) { return ReadStored(kWin32Key, name); }

    // The error text, if loading raised one.
    std::optional<std::string> Load(Settings& s) {
        try {
            LoadSettings(port_, s);
        } catch (const RegistryError& e) {
            return e.Message;
        }
        return std::nullopt;
    }

    win32::CurrentUserRegistry port_;
};

TEST_F(SettingsStoreTest, FirstRunTakesTheDefaultsAndCreatesNoKey) {
    Settings s = BeforeState();
    const auto error = Load(s);
    EXPECT_FALSE(error.has_value()) << *error;
    ExpectSettings(s, DefaultState());
    EXPECT_FALSE(KeyExists());
}

TEST_F(SettingsStoreTest, SaveWritesTheSevenValuesWithTheirTypesAndSizesAndLoadsBack) {
    const Settings saved = FullState();
    SaveSettings(port_, saved);

    for (const SettingRow& row : kStoredFormat) {
        SCOPED_TRACE(row.name);
        const Stored v = Read(row.name);
        if (row.savedAt == kNotSaved) {
            EXPECT_FALSE(v.Exists) << "not part of a save";
            continue;
        }
        ASSERT_TRUE(v.Exists);
        EXPECT_EQ(v.Type, row.type);
        EXPECT_EQ(v.Data, StoredBytes(row, saved));
    }

    Settings back = BeforeState();
    const auto error = Load(back);
    EXPECT_FALSE(error.has_value()) << *error;
    Settings want = saved;
    want.FNoticeShown = false;  // not stored: the absent flag reads as not shown
    ExpectSettings(back, want);
}

TEST_F(SettingsStoreTest, NoticeFlagIsStoredAsYesWithItsNulAndLoadsBack) {
    ASSERT_TRUE(MarkNoticeShown(port_)) << "creates the key on a first run";
    const Stored v = Read("MShown");
    ASSERT_TRUE(v.Exists);
    EXPECT_EQ(v.Type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(v.Data, Text(std::string("yes", 4)));

    SaveSettings(port_, FullState());
    Settings back;
    const auto error = Load(back);
    EXPECT_FALSE(error.has_value()) << *error;
    ExpectSettings(back, FullState());
}

// ---- stored values the store must survive ------------------------------------

// Every stored state the other backends read, planted in the real registry
// byte for byte: the same errors, the same values, the same defaults.
TEST_F(SettingsStoreTest, EveryStoredStateLoadsAsFromTheMemoryRegistry) {
    for (const StoredRow& row : kStoredRows) {
        SCOPED_TRACE(row.name);
        Remove();
        MemoryRegistry memory;
        kvl::test::PlantFullKey(memory);
        row.change(memory);
        for (const std::string* path : kStoredKeys) {
            // The key exists in every row, with or without values; the
            // battery subkey where the row has it.
            if (path != &kKey && !memory.HasKey(*path)) continue;
            HKEY key = nullptr;
            ASSERT_EQ(::RegCreateKeyExA(HKEY_CURRENT_USER, path->c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                        KEY_WRITE, nullptr, &key, nullptr),
                      ERROR_SUCCESS);
            ::RegCloseKey(key);
            if (const auto* values = memory.KeyValues(*path)) {
                for (const auto& [name, value] : *values) {
                    Plant(name.c_str(), value.type, value.data, path->c_str());
                    const Stored planted = ReadStored(path->c_str(), name.c_str());
                    ASSERT_EQ(planted.Type, value.type);
                    ASSERT_EQ(planted.Data, value.data) << "the registry holds the row's bytes";
                }
            }
        }
        Settings got = BeforeState();
        const auto error = Load(got);
        ExpectRowLoaded(row, error, got);
    }
}

// The program rules' stored states, planted in the real registry through the
// port (texts through its W functions): the same errors, the same rules.
TEST_F(SettingsStoreTest, EveryStoredRuleStateLoadsAsFromTheMemoryRegistry) {
    for (const StoredRuleRow& row : kStoredRuleRows) {
        SCOPED_TRACE(row.name);
        Remove();
        MemoryRegistry memory;
        PlantFullRules(memory);
        row.change(memory);
        ASSERT_TRUE(CopyRules(memory, port_));
        std::vector<ProgramRule> rules;
        EXPECT_EQ(LoadRulesFrom(port_, rules), row.errors);
        EXPECT_EQ(rules, ExpectedRules(row));
    }
}

TEST_F(SettingsStoreTest, SavedRulesLoadBackWithTheirNamesBeyondTheCodePage) {
    SaveRules(port_, FullRules());
    std::vector<ProgramRule> back;
    EXPECT_EQ(LoadRulesFrom(port_, back), "");
    EXPECT_EQ(back, FullRules());
    SaveRules(port_, {FullRules()[1]});
    EXPECT_EQ(LoadRulesFrom(port_, back), "");
    EXPECT_EQ(back, (std::vector<ProgramRule>{FullRules()[1]})) << "the rules after it are gone";
}

}  // namespace
}  // namespace kvl::test
