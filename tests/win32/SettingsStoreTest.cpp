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
#include "SettingsValues.h"
#include "Win32TestSupport.h"
#include "platform/Registry.h"
#include "platform/win32/Win32SystemPorts.h"
#include "settings/SettingsStore.h"

namespace kvl::test {
namespace {


constexpr const char* kKey = "Software\\KVLPowerCtrl";
// What a state held before loading: differs from the stored and the default
// values alike, so whatever loading leaves untouched shows.
constexpr Guid kBefore = ParseGuid("{0f0e0d0c-0b0a-0908-0706-050403020100}");

Bytes Raw(const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    return Bytes(p, p + size);
}
Bytes Dword(std::uint32_t v) {
    return Raw(&v, sizeof v);
}
Bytes Text(const std::string& s) {
    return Raw(s.data(), s.size());
}

SharedState BeforeState() {
    SharedState s;
    s.FNoticeShown = true;
    s.Paused = true;
    s.FLowCpu = s.FHighCpu = s.FChecksTime = s.FMinTime = -7;
    s.LowScheme = s.HighScheme = kBefore;
    return s;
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
        ::RegDeleteTreeA(HKEY_CURRENT_USER, kKey);
        ::RegDeleteKeyA(HKEY_CURRENT_USER, kKey);
    }

    static bool KeyExists() {
        HKEY key = nullptr;
        if (::RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
        ::RegCloseKey(key);
        return true;
    }

    // RegSetValueExA counts a string's NUL itself when the byte after the
    // given data is one; a byte that is not keeps the data as given.
    static void Plant(const char* name, DWORD type, const Bytes& data) {
        Bytes guarded = data;
        guarded.push_back(0xff);
        HKEY key = nullptr;
        ASSERT_EQ(::RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                    KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        const LONG result =
            ::RegSetValueExA(key, name, 0, type, guarded.data(), static_cast<DWORD>(data.size()));
        ::RegCloseKey(key);
        ASSERT_EQ(result, ERROR_SUCCESS) << "planting " << name;
    }

    static void PlantFullKey() {
        const SharedState s = FullState();
        Plant("MShown", REG_SZ, Text(std::string("yes", 4)));
        Plant("paused", REG_DWORD, Dword(1));
        Plant("lowcpu", REG_DWORD, Dword(30));
        Plant("highcpu", REG_DWORD, Dword(60));
        Plant("checkstime", REG_DWORD, Dword(1500));
        Plant("mintime", REG_DWORD, Dword(6000));
        Plant("lowscheme", REG_BINARY, Raw(&s.LowScheme, 16));
        Plant("highscheme", REG_BINARY, Raw(&s.HighScheme, 16));
    }

    static Stored Read(const char* name) { return ReadStored(kKey, name); }

    // The error text, if loading raised one.
    std::optional<std::string> Load(SharedState& s) {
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
    SharedState s = BeforeState();
    const auto error = Load(s);
    EXPECT_FALSE(error.has_value()) << *error;
    ExpectSettings(s, DefaultState());
    EXPECT_FALSE(KeyExists());
}

TEST_F(SettingsStoreTest, SaveWritesTheSevenValuesWithTheirTypesAndSizesAndLoadsBack) {
    const SharedState saved = FullState();
    SaveSettings(port_, saved);

    const struct {
        const char* name;
        DWORD type;
        Bytes data;
    } wants[] = {
        {"lowcpu", REG_DWORD, Dword(30)},          {"highcpu", REG_DWORD, Dword(60)},
        {"checkstime", REG_DWORD, Dword(1500)},    {"mintime", REG_DWORD, Dword(6000)},
        {"paused", REG_DWORD, Dword(1)},           {"lowscheme", REG_BINARY, Raw(&kG1, 16)},
        {"highscheme", REG_BINARY, Raw(&kG2, 16)},
    };
    for (const auto& w : wants) {
        SCOPED_TRACE(w.name);
        const Stored v = Read(w.name);
        ASSERT_TRUE(v.Exists);
        EXPECT_EQ(v.Type, w.type);
        EXPECT_EQ(v.Data, w.data);
    }
    EXPECT_FALSE(Read("MShown").Exists) << "the notice flag is not part of a save";

    SharedState back = BeforeState();
    const auto error = Load(back);
    EXPECT_FALSE(error.has_value()) << *error;
    SharedState want = saved;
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
    SharedState back;
    const auto error = Load(back);
    EXPECT_FALSE(error.has_value()) << *error;
    ExpectSettings(back, FullState());
}

// ---- stored values the store must survive ------------------------------------

struct PlantedCase {
    const char* label;
    const char* name;  // replaced in the complete key
    DWORD type;
    Bytes data;
    // nullptr: loads without one. With one, the state holds the complete
    // key's values up to this one and the defaults from it on.
    const char* error;
    void (*adjust)(SharedState&);  // the rest of what the row changes
};

class SettingsStoreStoredValue : public SettingsStoreTest,
                                 public ::testing::WithParamInterface<PlantedCase> {};

// The values in the order the store reads them.
struct Field {
    const char* name;
    void (*copy)(SharedState& to, const SharedState& from);
};
const Field kReadOrder[] = {
    {"MShown", [](SharedState& t, const SharedState& f) { t.FNoticeShown = f.FNoticeShown; }},
    {"paused", [](SharedState& t, const SharedState& f) { t.Paused = f.Paused; }},
    {"lowcpu", [](SharedState& t, const SharedState& f) { t.FLowCpu = f.FLowCpu; }},
    {"highcpu", [](SharedState& t, const SharedState& f) { t.FHighCpu = f.FHighCpu; }},
    {"checkstime", [](SharedState& t, const SharedState& f) { t.FChecksTime = f.FChecksTime; }},
    {"mintime", [](SharedState& t, const SharedState& f) { t.FMinTime = f.FMinTime; }},
    {"lowscheme", [](SharedState& t, const SharedState& f) { t.LowScheme = f.LowScheme; }},
    {"highscheme", [](SharedState& t, const SharedState& f) { t.HighScheme = f.HighScheme; }},
};

void DefaultsFrom(const std::string& name, SharedState& s) {
    const SharedState d = DefaultState();
    bool on = false;
    for (const Field& f : kReadOrder) {
        on = on || name == f.name;
        if (on) f.copy(s, d);
    }
    EXPECT_TRUE(on) << "the store reads no value named " << name;
}

TEST_P(SettingsStoreStoredValue, LoadsOrRaisesItsTextAndGoesOnWithACompleteState) {
    const PlantedCase& c = GetParam();
    PlantFullKey();
    Plant(c.name, c.type, c.data);
    const Stored planted = Read(c.name);
    ASSERT_EQ(planted.Type, c.type);
    ASSERT_EQ(planted.Data, c.data) << "the registry holds the row's bytes";

    SharedState got = BeforeState();
    const auto error = Load(got);
    if (c.error) {
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(*error, c.error);
    } else {
        EXPECT_FALSE(error.has_value()) << *error;
    }
    SharedState want = FullState();
    if (c.error) DefaultsFrom(c.name, want);
    if (c.adjust) c.adjust(want);
    ExpectSettings(got, want);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsStoreStoredValue,
    ::testing::Values(
        PlantedCase{"integer_of_the_wrong_type", "highcpu", REG_BINARY, Dword(60),
                    "Invalid data type for 'highcpu'", nullptr},
        PlantedCase{"integer_of_two_bytes", "mintime", REG_DWORD, Bytes{1, 2},
                    "Failed to get data for 'mintime'", nullptr},
        PlantedCase{"notice_flag_without_its_nul", "MShown", REG_SZ, Text("yes"), nullptr, nullptr},
        PlantedCase{"scheme_of_17_bytes", "lowscheme", REG_BINARY, Bytes(17, 1),
                    "Invalid data type for 'lowscheme'", nullptr},
        // Only the bytes stored are copied; the rest of the identifier is what
        // the state held before.
        PlantedCase{"scheme_of_4_bytes", "lowscheme", REG_BINARY, Bytes{0xaa, 0xbb, 0xcc, 0xdd}, nullptr,
                    [](SharedState& s) {
                        s.LowScheme = kBefore;
                        s.LowScheme.Data1 = 0xddccbbaa;
                    }}),
    CaseLabel());

}  // namespace
}  // namespace kvl::test
