// PowerSchemes against the stand-in powrprof.dll (tests/fixtures/powrprof),
// which the loader takes from beside this executable under
// WINEDLLOVERRIDES="powrprof=n,b": what the program's own forwarders and
// code page pass through the real library calls. The stand-in's own
// behaviour is tested apart (tests/fixtures/powrprof/StandInTest.cpp).
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "CaseLabel.h"
#include "SchemeIds.h"
#include "Win32TestSupport.h"
#include "platform/win32/Win32SystemPorts.h"

namespace kvl::test {
namespace {

constexpr Guid kHigh = kHighPerformance;
constexpr Guid kAbsent = ParseGuid("{00000000-0000-0000-0000-00000000d00d}");

// The stand-in's folder, with a scheme file named to it once a test writes one.
class PowerSchemesTest : public StandInTest {
protected:
    PowerSchemesTest() : StandInTest("kvl-power-") {}
    void SetUp() override { StandInTest::SetUp(); }

    std::vector<Guid> EnumerateAll() { return test::EnumerateAll(power_); }
    std::u16string Name(const Guid& scheme) { return ServedName(power_, scheme); }

    win32::PowerSchemes power_;
    win32::AnsiCodePage ansi_;
};

// The forwarders hand the sizes both ways and the library's answers back
// unchanged, and never touch a buffer the library left alone.
TEST_F(PowerSchemesTest, TheForwardersPassSizesAndAnswersBothWays) {
    std::uint8_t buffer[32];
    std::memset(buffer, kFill, sizeof buffer);
    std::uint32_t size = 15;
    EXPECT_EQ(power_.Enumerate(nullptr, nullptr, IPowerSchemes::AccessScheme, 1, buffer, &size), kMoreData);
    EXPECT_EQ(size, 16u) << "the size the library asks for comes back";
    EXPECT_TRUE(AllFill(buffer, sizeof buffer));
    size = sizeof buffer;
    EXPECT_EQ(power_.Enumerate(nullptr, nullptr, IPowerSchemes::AccessScheme, 2, buffer, &size), 0u);
    EXPECT_EQ(size, 16u);
    Guid g{};
    std::memcpy(&g, buffer, sizeof g);
    EXPECT_EQ(GuidText(g), GuidText(kHigh));
    EXPECT_EQ(power_.Enumerate(nullptr, nullptr, IPowerSchemes::AccessScheme, 3, buffer, &size),
              kNoMoreItems);

    size = 0;
    EXPECT_EQ(power_.ReadFriendlyName(&kBalanced, nullptr, nullptr, nullptr, &size), 0u);
    EXPECT_EQ(size, 18u) << "\"Balanced\" and its NUL in UTF-16";
    EXPECT_EQ(Name(kBalanced), u"Balanced");
    size = 10;
    std::memset(buffer, kFill, sizeof buffer);
    EXPECT_EQ(power_.ReadFriendlyName(&kBalanced, nullptr, nullptr, buffer, &size), kMoreData);
    EXPECT_EQ(size, 18u);
    EXPECT_TRUE(AllFill(buffer, sizeof buffer));

    EXPECT_EQ(power_.SetActiveScheme(&kHigh), 0u);
    EXPECT_EQ(power_.SetActiveScheme(&kAbsent), kFileNotFound);
    EXPECT_EQ(ReadLog().substr(0, 38), GuidText(kHigh)) << "the scheme asked for is the one activated";
}

// ---- names from a scheme file, through the ANSI code page ------------------

struct NameCase {
    const char* guid;
    const char* utf8;  // as written in the scheme file
    std::size_t units;
    const char* ansi;  // code page 1252
};

// Latin-1 letters and the euro sign are in 1252, at code points that differ
// from UTF-16's for the euro; Cyrillic and Han letters are not, and become '?'.
const NameCase kNames[] = {
    {"{11111111-0000-0000-0000-000000000001}", "Quiet", 5, "Quiet"},
    {"{11111111-0000-0000-0000-000000000002}",
     "\xc3\x89"
     "conomie d'\xc3\xa9nergie",
     18,
     "\xc9"
     "conomie d'\xe9nergie"},
    {"{11111111-0000-0000-0000-000000000003}", "\xd0\x96\xd0\xb0\xd1\x80", 3, "???"},
    {"{11111111-0000-0000-0000-000000000004}", "\xe4\xb8\xad plan", 6, "? plan"},
    {"{11111111-0000-0000-0000-000000000005}", "Euro \xe2\x82\xac", 6, "Euro \x80"},
    {"{11111111-0000-0000-0000-000000000006}", "", 0, ""},
};

TEST_F(PowerSchemesTest, NamesFromASchemeFileBecomeAnsiWithQuestionMarksForWhatItLacks) {
    ASSERT_EQ(::GetACP(), 1252u) << "the prefix's ANSI code page; the expected texts are those of 1252";
    std::string file = "# comment lines and blank lines are skipped\n\n";
    for (const NameCase& c : kNames) file += std::string(c.guid) + " " + c.utf8 + "\r\n";
    UseSchemes(file);

    const std::vector<Guid> list = EnumerateAll();
    ASSERT_EQ(list.size(), std::size(kNames));
    for (std::size_t i = 0; i < list.size(); ++i) {
        const NameCase& c = kNames[i];
        SCOPED_TRACE(c.guid);
        EXPECT_EQ(GuidText(list[i]), c.guid);
        const std::u16string name = Name(list[i]);
        EXPECT_EQ(name.size(), c.units);
        EXPECT_EQ(ansi_.FromUtf16(name.data(), name.size()), c.ansi);
    }
}

}  // namespace
}  // namespace kvl::test
