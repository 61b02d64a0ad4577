// Starting at logon against Wine's real Run key: the value the program
// writes is what the registry then holds, and the program's path is the one
// the running file has, also where the ANSI code page cannot spell it.
#include <gtest/gtest.h>

#include <windows.h>
// After windows.h, whose types it uses.
#include <sddl.h>

#include <cstdint>
#include <string>

#include "CaseLabel.h"
#include "Win32TestSupport.h"
#include "platform/win32/Win32SystemPorts.h"
#include "settings/LogonStart.h"

namespace kvl::test {
namespace {

const std::string kRun = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t kRunWide[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t kRunValueWide[] = L"KVLPowerCtrl";

std::string Utf8(const std::wstring& wide) {
    if (wide.empty()) return std::string();
    const int count = static_cast<int>(wide.size());
    std::string out(static_cast<std::size_t>(
                        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), count, nullptr, 0, nullptr, nullptr)),
                    '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), count, out.data(), static_cast<int>(out.size()), nullptr,
                          nullptr);
    return out;
}

// The bytes of `text` as UTF-16 with its NUL: what a string value of it holds.
Bytes Utf16Data(const std::wstring& text) {
    const auto* first = reinterpret_cast<const std::uint8_t*>(text.c_str());
    return Bytes(first, first + (text.size() + 1) * sizeof(wchar_t));
}

// The Run value as the W functions read it, past every wrapper.
Stored ReadStoredWide() {
    Stored s;
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, kRunWide, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return s;
    DWORD size = 0;
    if (::RegQueryValueExW(key, kRunValueWide, nullptr, &s.Type, nullptr, &size) == ERROR_SUCCESS) {
        s.Data.resize(size);
        s.Exists =
            ::RegQueryValueExW(key, kRunValueWide, nullptr, &s.Type, s.Data.data(), &size) == ERROR_SUCCESS;
        s.Data.resize(size);
    }
    ::RegCloseKey(key);
    return s;
}

// Folder names the ANSI code page of these tests (1252) cannot hold, and one it
// can. A pair of surrogates takes the same narrowing as any other unit (the
// registry's Unicode read has one); a folder named with one is left out, as
// Wine has been seen to refuse starting a program from it.
struct WidePathCase {
    const char* label;
    const wchar_t* folder;
};

const WidePathCase kWidePaths[] = {
    {"cyrillic", L"\u041f\u0451\u0442\u0440 \u0418\u0432\u0430\u043d\u043e\u0432"},
    {"cjk", L"\u5c71\u7530 \u30c4\u30fc\u30eb"},
    {"latin_within_the_code_page", L"J\u00fcrgen M\u00fcller"},
};

std::string StoredText(const Stored& s) {
    std::string text(s.Data.begin(), s.Data.end());
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
}

class LogonStartTest : public ::testing::Test {
protected:
    void SetUp() override { Remove(); }
    void TearDown() override { Remove(); }
    static void Remove() {
        HKEY key = nullptr;
        if (::RegOpenKeyExA(HKEY_CURRENT_USER, kRun.c_str(), 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
        ::RegDeleteValueA(key, kRunValue);
        ::RegCloseKey(key);
    }
    static void Plant(const std::string& text) {
        HKEY key = nullptr;
        ASSERT_EQ(::RegCreateKeyExA(HKEY_CURRENT_USER, kRun.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                    KEY_SET_VALUE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        ::RegSetValueExA(key, kRunValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                         static_cast<DWORD>(text.size() + 1));
        ::RegCloseKey(key);
    }
    win32::CurrentUserRegistry registry_;
};

TEST_F(LogonStartTest, TheProgramPathIsTheRunningFile) {
    const std::string path = win32::ProgramPath();
    wchar_t expected[MAX_PATH] = {};
    ASSERT_GT(::GetModuleFileNameW(nullptr, expected, MAX_PATH), 0u);
    EXPECT_EQ(path, Utf8(expected));
    EXPECT_NE(path.find(":\\"), std::string::npos) << "a full path: " << path;
}

// The running file's path, asked of a copy of the probe in each folder.
TEST_F(LogonStartTest, AProgramInAFolderOutsideTheCodePageKnowsItsPath) {
    wchar_t self[MAX_PATH] = {}, temp[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    ASSERT_TRUE(length > 0 && length < MAX_PATH);
    std::wstring probe(self, length);
    probe.erase(probe.find_last_of(L'\\') + 1);
    probe += L"ProgramPathProbe.exe";
    ASSERT_GT(::GetTempPathW(MAX_PATH, temp), 0u);
    for (const WidePathCase& c : kWidePaths) {
        SCOPED_TRACE(c.label);
        const std::wstring folder = std::wstring(temp) + L"KVL " + c.folder;
        ::CreateDirectoryW(folder.c_str(), nullptr);
        const std::wstring copy = folder + L"\\KVLPowerCtrl.exe";
        ASSERT_TRUE(::CopyFileW(probe.c_str(), copy.c_str(), FALSE)) << ::GetLastError();
        EXPECT_EQ(OutputOf(copy), Utf8(copy));
        ::DeleteFileW(copy.c_str());
        ::RemoveDirectoryW(folder.c_str());
    }
}

TEST_F(LogonStartTest, CheckingWritesTheQuotedPathAndUncheckingDeletesIt) {
    const std::string path = win32::ProgramPath();
    EXPECT_FALSE(StartsWithWindows(registry_));

    SetStartWithWindows(registry_, true, path);
    const Stored written = ReadStored(kRun, kRunValue);
    ASSERT_TRUE(written.Exists);
    EXPECT_EQ(written.Type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(StoredText(written), "\"" + path + "\"");
    EXPECT_TRUE(StartsWithWindows(registry_));

    SetStartWithWindows(registry_, false, path);
    EXPECT_FALSE(ReadStored(kRun, kRunValue).Exists);
    EXPECT_FALSE(StartsWithWindows(registry_));
    EXPECT_NO_THROW(SetStartWithWindows(registry_, false, path)) << "deleting what is gone is no error";
}

TEST_F(LogonStartTest, AMovedProgramIsFollowedAndAnAbsentValueStaysAbsent) {
    const std::string path = win32::ProgramPath();
    EXPECT_FALSE(FollowMovedProgram(registry_, path));
    EXPECT_FALSE(ReadStored(kRun, kRunValue).Exists);

    Plant("\"C:\\Old place\\KVLPowerCtrl.exe\"");
    EXPECT_TRUE(FollowMovedProgram(registry_, path));
    EXPECT_EQ(StoredText(ReadStored(kRun, kRunValue)), "\"" + path + "\"");
    EXPECT_FALSE(FollowMovedProgram(registry_, path)) << "the second start finds its own path";
}

// A Run key that lets the user query and set its values and do no more
// (create subkeys, delete the key, ...), as a locked-down system may keep
// the key all programs share: checking and unchecking still work.
class LockedRunKey : public LogonStartTest {
protected:
    void SetUp() override {
        LogonStartTest::SetUp();
        HKEY key = nullptr;
        ASSERT_EQ(::RegCreateKeyExA(HKEY_CURRENT_USER, kRun.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                    READ_CONTROL | WRITE_DAC, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        DWORD size = 0;
        ::RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, nullptr, &size);
        original_.resize(size);
        ASSERT_EQ(::RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, original_.data(), &size),
                  ERROR_SUCCESS);
        // KEY_READ and KEY_SET_VALUE, and WRITE_DAC to put the original back.
        PSECURITY_DESCRIPTOR locked = nullptr;
        ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorA(
            "D:P(A;;0x6001b;;;WD)", SDDL_REVISION_1, &locked, nullptr));
        const LONG set = ::RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, locked);
        ::LocalFree(locked);
        ::RegCloseKey(key);
        ASSERT_EQ(set, ERROR_SUCCESS);
        locked_ = true;
        ASSERT_EQ(::RegOpenKeyExA(HKEY_CURRENT_USER, kRun.c_str(), 0, KEY_ALL_ACCESS, &key),
                  ERROR_ACCESS_DENIED)
            << "the key refuses full access";
    }
    void TearDown() override {
        if (locked_) {
            HKEY key = nullptr;
            ASSERT_EQ(::RegOpenKeyExA(HKEY_CURRENT_USER, kRun.c_str(), 0, WRITE_DAC, &key), ERROR_SUCCESS);
            EXPECT_EQ(::RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, original_.data()), ERROR_SUCCESS);
            ::RegCloseKey(key);
        }
        LogonStartTest::TearDown();
    }
    Bytes original_;
    bool locked_ = false;
};

TEST_F(LockedRunKey, CheckingAndUncheckingNeedOnlyTheValues) {
    const std::string path = win32::ProgramPath();
    EXPECT_NO_THROW(SetStartWithWindows(registry_, true, path));
    EXPECT_EQ(StoredText(ReadStored(kRun, kRunValue)), "\"" + path + "\"");
    EXPECT_TRUE(StartsWithWindows(registry_));

    Plant("\"C:\\Old place\\KVLPowerCtrl.exe\"");
    EXPECT_TRUE(FollowMovedProgram(registry_, path));
    EXPECT_EQ(StoredText(ReadStored(kRun, kRunValue)), "\"" + path + "\"");

    EXPECT_NO_THROW(SetStartWithWindows(registry_, false, path));
    EXPECT_FALSE(ReadStored(kRun, kRunValue).Exists);
}

// The value holds the path in UTF-16, whatever the ANSI code page; a value
// another program wrote that way is read back as the same path.
class WideRunValue : public LogonStartTest, public ::testing::WithParamInterface<WidePathCase> {
protected:
    static void PlantWide(const std::wstring& text) {
        HKEY key = nullptr;
        ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, kRunWide, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                    KEY_SET_VALUE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        const Bytes data = Utf16Data(text);
        EXPECT_EQ(
            ::RegSetValueExW(key, kRunValueWide, 0, REG_SZ, data.data(), static_cast<DWORD>(data.size())),
            ERROR_SUCCESS);
        ::RegCloseKey(key);
    }
    std::wstring Path() const {
        return std::wstring(L"C:\\Users\\") + GetParam().folder + L"\\KVLPowerCtrl.exe";
    }
};

TEST_P(WideRunValue, IsWrittenReadAndComparedAsUnicode) {
    const std::wstring path = Path();
    const std::wstring command = L"\"" + path + L"\"";

    SetStartWithWindows(registry_, true, Utf8(path));
    Stored written = ReadStoredWide();
    ASSERT_TRUE(written.Exists);
    EXPECT_EQ(written.Type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(written.Data, Utf16Data(command));
    EXPECT_TRUE(StartsWithWindows(registry_));
    EXPECT_FALSE(FollowMovedProgram(registry_, Utf8(path))) << "the program's own path is no move";
    EXPECT_EQ(ReadStoredWide().Data, Utf16Data(command));

    Remove();
    PlantWide(command);
    EXPECT_TRUE(StartsWithWindows(registry_));
    EXPECT_FALSE(FollowMovedProgram(registry_, Utf8(path))) << "written by another program, the same path";

    PlantWide(L"\"C:\\Old place\\KVLPowerCtrl.exe\"");
    EXPECT_TRUE(FollowMovedProgram(registry_, Utf8(path)));
    EXPECT_EQ(ReadStoredWide().Data, Utf16Data(command)) << "moved into the folder";
}

INSTANTIATE_TEST_SUITE_P(Folders, WideRunValue, ::testing::ValuesIn(kWidePaths), CaseLabel());

}  // namespace
}  // namespace kvl::test
