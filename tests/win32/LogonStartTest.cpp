// Starting at logon against Wine's real Run key: the value the program
// writes is what the registry then holds, and the program's path is the one
// the running file has.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "Win32TestSupport.h"
#include "platform/win32/Win32SystemPorts.h"
#include "settings/LogonStart.h"

namespace kvl::test {
namespace {

const std::string kRun = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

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
    char expected[MAX_PATH] = {};
    ASSERT_GT(::GetModuleFileNameA(nullptr, expected, MAX_PATH), 0u);
    EXPECT_EQ(path, expected);
    EXPECT_NE(path.find(":\\"), std::string::npos) << "a full path: " << path;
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

}  // namespace
}  // namespace kvl::test
