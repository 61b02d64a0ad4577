// UserLocale over GetLocaleInfoA, with the user's own decimal separator in
// HKEY_CURRENT_USER\Control Panel\International. The program reads it once
// at start, so each case asks a process started after the change
// (DecimalSeparatorProbe.exe, beside this executable): a process keeps the
// value it read first and sees later changes only when they are made through
// SetLocaleInfoA.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "CaseLabel.h"
#include "Win32TestSupport.h"
#include "platform/win32/Win32SystemPorts.h"

namespace kvl::test {
namespace {

constexpr const char* kInternational = "Control Panel\\International";

struct StoredValue {
    bool Exists = false;
    DWORD Type = 0;
    std::vector<std::uint8_t> Data;
};

StoredValue ReadDecimal() {
    StoredValue v;
    HKEY key = nullptr;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, kInternational, 0, KEY_READ, &key) != ERROR_SUCCESS) return v;
    DWORD size = 0;
    if (::RegQueryValueExA(key, "sDecimal", nullptr, &v.Type, nullptr, &size) == ERROR_SUCCESS) {
        v.Data.resize(size);
        v.Exists =
            ::RegQueryValueExA(key, "sDecimal", nullptr, &v.Type, v.Data.data(), &size) == ERROR_SUCCESS;
        v.Data.resize(size);
    }
    ::RegCloseKey(key);
    return v;
}

bool WriteDecimal(const StoredValue& v) {
    HKEY key = nullptr;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, kInternational, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return false;
    const LONG result = v.Exists ? ::RegSetValueExA(key, "sDecimal", 0, v.Type, v.Data.data(),
                                                    static_cast<DWORD>(v.Data.size()))
                                 : ::RegDeleteValueA(key, "sDecimal");
    ::RegCloseKey(key);
    return result == ERROR_SUCCESS;
}

StoredValue Text(const std::string& text) {
    StoredValue v;
    v.Exists = true;
    v.Type = REG_SZ;
    v.Data.assign(text.begin(), text.end());
    v.Data.push_back(0);
    return v;
}

// What DecimalSeparatorProbe.exe writes, or a description of what went wrong.
std::string SeparatorOfANewProcess() {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return "<no path of this executable>";
    std::wstring probe = path;
    probe.erase(probe.find_last_of(L'\\') + 1);
    return OutputOf(probe + L"DecimalSeparatorProbe.exe");
}

enum class Change { None, Registry, SetLocaleInfo };

struct LocaleCase {
    const char* label;
    Change change;
    const char* value;
    const char* separator;
};

class UserLocaleTest : public ::testing::TestWithParam<LocaleCase> {
protected:
    void SetUp() override {
        original_ = ReadDecimal();
        ASSERT_TRUE(original_.Exists) << "the prefix stores the user's decimal separator";
    }

    // Through SetLocaleInfoA first, so that this process forgets the changed
    // value too, then byte for byte as it was.
    void TearDown() override {
        const std::string text(original_.Data.begin(), original_.Data.end());
        ::SetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, text.c_str());
        EXPECT_TRUE(WriteDecimal(original_));
        const StoredValue now = ReadDecimal();
        EXPECT_EQ(now.Type, original_.Type);
        EXPECT_EQ(now.Data, original_.Data) << "the user's separator is restored";
    }

    StoredValue original_;
};

TEST_P(UserLocaleTest, GivesTheUsersOwnDecimalSeparator) {
    const LocaleCase& c = GetParam();
    switch (c.change) {
        case Change::None:
            break;
        case Change::Registry:
            ASSERT_TRUE(WriteDecimal(Text(c.value)));
            break;
        case Change::SetLocaleInfo:
            ASSERT_TRUE(::SetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, c.value));
            ASSERT_EQ(ReadDecimal().Data, Text(c.value).Data) << "stored as the user's own value";
            break;
    }
    EXPECT_EQ(SeparatorOfANewProcess(), c.separator);
    if (c.change != Change::Registry) {
        win32::UserLocale locale;
        EXPECT_EQ(locale.DecimalSeparator(), c.separator) << "in this process";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UserLocaleTest,
    ::testing::Values(LocaleCase{"prefix_default", Change::None, nullptr, "."},
                      LocaleCase{"comma_in_the_registry", Change::Registry, ",", ","},
                      LocaleCase{"comma_through_set_locale_info", Change::SetLocaleInfo, ",", ","},
                      LocaleCase{"three_characters", Change::Registry, "<,>", "<,>"},
                      // More than the port's buffer holds: no answer, the invariant separator.
                      LocaleCase{"longer_than_any_separator", Change::Registry, "0123456789", "."}),
    CaseLabel());

}  // namespace
}  // namespace kvl::test
