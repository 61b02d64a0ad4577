// PowerSchemes against the stand-in powrprof.dll (tests/fixtures/powrprof),
// which the loader takes from beside this executable under
// WINEDLLOVERRIDES="powrprof=n,b". The stand-in reads KVL_POWRPROF_SCHEMES
// and KVL_POWRPROF_LOG at every call, so each test sets them in its own
// process.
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

constexpr std::uint32_t kMoreData = 234;     // ERROR_MORE_DATA
constexpr std::uint32_t kNoMoreItems = 259;  // ERROR_NO_MORE_ITEMS
constexpr std::uint32_t kFileNotFound = 2;   // ERROR_FILE_NOT_FOUND
constexpr std::uint8_t kFill = 0xcc;

bool AllFill(const std::uint8_t* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i)
        if (data[i] != kFill) return false;
    return true;
}

// The stand-in's folder, with a scheme file named to it once a test writes one.
class PowerSchemesTest : public StandInTest {
protected:
    PowerSchemesTest() : StandInTest("kvl-power-") {}
    void SetUp() override {
        StandInTest::SetUp();
        schemes_ = ScratchFile("schemes.txt");
    }

    // Writes the scheme file (UTF-8) and names it to the stand-in.
    void UseSchemes(const std::string& lines) {
        ASSERT_TRUE(WriteWholeFile(schemes_, lines));
        ::SetEnvironmentVariableA("KVL_POWRPROF_SCHEMES", schemes_.c_str());
    }

    std::vector<Guid> EnumerateAll() {
        std::vector<Guid> list;
        for (std::uint32_t i = 0;; ++i) {
            Guid g{};
            std::uint32_t size = sizeof g;
            const std::uint32_t r = power_.Enumerate(nullptr, nullptr, IPowerSchemes::AccessScheme, i,
                                                     reinterpret_cast<std::uint8_t*>(&g), &size);
            if (r == kNoMoreItems) break;
            EXPECT_EQ(r, 0u) << "index " << i;
            EXPECT_EQ(size, sizeof g);
            if (r != 0 || i > 100) break;
            list.push_back(g);
        }
        return list;
    }

    // The name as the stand-in serves it, through a buffer of the size it asks for.
    std::u16string Name(const Guid& scheme) {
        std::uint32_t size = 0;
        EXPECT_EQ(power_.ReadFriendlyName(&scheme, nullptr, nullptr, nullptr, &size), 0u);
        std::vector<std::uint8_t> buffer(size + 2, kFill);
        std::uint32_t given = size;
        EXPECT_EQ(power_.ReadFriendlyName(&scheme, nullptr, nullptr, buffer.data(), &given), 0u);
        EXPECT_EQ(given, size);
        EXPECT_TRUE(AllFill(buffer.data() + size, 2)) << "written past the size it asked for";
        if (size < 2) return std::u16string();
        std::u16string text(size / 2 - 1, u'\0');
        std::memcpy(text.data(), buffer.data(), text.size() * 2);
        EXPECT_EQ(buffer[size - 2], 0);
        EXPECT_EQ(buffer[size - 1], 0);
        return text;
    }

    std::string ReadLog() const { return ReadWholeFile(log_); }

    std::string schemes_;
    win32::PowerSchemes power_;
    win32::AnsiCodePage ansi_;
};

TEST_F(PowerSchemesTest, WithoutASchemeFileTheThreeStandardSchemesAreServedInOrder) {
    const std::vector<Guid> list = EnumerateAll();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(GuidText(list[0]), GuidText(kSaver));
    EXPECT_EQ(GuidText(list[1]), GuidText(kBalanced));
    EXPECT_EQ(GuidText(list[2]), GuidText(kHigh));
    EXPECT_EQ(Name(kSaver), u"Power saver");
    EXPECT_EQ(Name(kBalanced), u"Balanced");
    EXPECT_EQ(Name(kHigh), u"High performance");
}

// ---- the buffer protocol of PowerEnumerate ---------------------------------

struct EnumerateCase {
    const char* label;
    std::uint32_t index;
    std::uint32_t size;  // given
    std::uint32_t result;
    std::uint32_t sizeAfter;
    const Guid* copied;  // null: the buffer stays untouched
};

class PowerEnumerate : public PowerSchemesTest, public ::testing::WithParamInterface<EnumerateCase> {};

TEST_P(PowerEnumerate, CopiesTheIdentifierOnlyIntoABufferThatHoldsIt) {
    const EnumerateCase& c = GetParam();
    std::uint8_t buffer[32];
    std::memset(buffer, kFill, sizeof buffer);
    std::uint32_t size = c.size;
    EXPECT_EQ(power_.Enumerate(nullptr, nullptr, IPowerSchemes::AccessScheme, c.index, buffer, &size),
              c.result);
    EXPECT_EQ(size, c.sizeAfter);
    if (c.copied != nullptr) {
        Guid g{};
        std::memcpy(&g, buffer, sizeof g);
        EXPECT_EQ(GuidText(g), GuidText(*c.copied));
        EXPECT_TRUE(AllFill(buffer + 16, sizeof buffer - 16));
    } else {
        EXPECT_TRUE(AllFill(buffer, sizeof buffer));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PowerEnumerate,
                         ::testing::Values(EnumerateCase{"first", 0, 16, 0, 16, &kSaver},
                                           EnumerateCase{"last_into_a_larger_buffer", 2, 32, 0, 16, &kHigh},
                                           EnumerateCase{"buffer_too_small", 1, 15, kMoreData, 16, nullptr},
                                           EnumerateCase{"past_the_end", 3, 16, kNoMoreItems, 16, nullptr}),
                         CaseLabel());

// ---- scheme files that serve nothing ---------------------------------------

struct FileCase {
    const char* label;
    const char* lines;  // null: the variable names a file that does not exist
    std::uint32_t result;
};

class PowerSchemeFile : public PowerSchemesTest, public ::testing::WithParamInterface<FileCase> {};

// An empty list is what the program meets on a system without schemes; a
// malformed file must fail loudly, or a test would run on a shorter list
// than it wrote.
TEST_P(PowerSchemeFile, AnEmptyListEndsAtOnceAndAMalformedOneFailsEveryCall) {
    const FileCase& c = GetParam();
    if (c.lines != nullptr) {
        UseSchemes(c.lines);
    } else {
        ::SetEnvironmentVariableA("KVL_POWRPROF_SCHEMES", (folder_ + "\\absent.txt").c_str());
    }
    std::uint8_t buffer[16];
    std::uint32_t size = sizeof buffer;
    EXPECT_EQ(power_.Enumerate(nullptr, nullptr, IPowerSchemes::AccessScheme, 0, buffer, &size), c.result);
    if (c.result != kNoMoreItems) {
        size = sizeof buffer;
        EXPECT_EQ(power_.ReadFriendlyName(&kSaver, nullptr, nullptr, buffer, &size), c.result);
        EXPECT_EQ(power_.SetActiveScheme(&kSaver), c.result);
    }
}

constexpr std::uint32_t kInvalidData = 13;  // ERROR_INVALID_DATA

INSTANTIATE_TEST_SUITE_P(
    Cases, PowerSchemeFile,
    ::testing::Values(
        FileCase{"empty", "", kNoMoreItems}, FileCase{"comments_only", "# none\n\n", kNoMoreItems},
        FileCase{"absent_file", nullptr, kInvalidData},
        FileCase{"no_braces", "a1841308-3541-4fab-bc81-f71556f20b4a Saver\n", kInvalidData},
        FileCase{"not_hexadecimal", "{a1841308-3541-4fab-bc81-f71556f20b4g} Saver\n", kInvalidData},
        FileCase{"no_space_before_the_name", "{a1841308-3541-4fab-bc81-f71556f20b4a}Saver\n", kInvalidData},
        FileCase{"name_not_utf8",
                 "{a1841308-3541-4fab-bc81-f71556f20b4a} \xc9"
                 "co\n",
                 kInvalidData}),
    CaseLabel());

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

// ---- the buffer protocol of PowerReadFriendlyName --------------------------

const std::string kLongName(256, 'L');  // 512 bytes of text, 514 with the NUL
constexpr Guid kLong = ParseGuid("{22222222-0000-0000-0000-000000000256}");
constexpr Guid kShort = ParseGuid("{22222222-0000-0000-0000-000000000005}");

struct ReadNameCase {
    const char* label;
    bool marked;  // the scheme file's '*': the NUL is dropped when it does not fit
    const Guid* scheme;
    std::uint32_t size;  // given
    std::uint32_t result;
    std::uint32_t sizeAfter;
    std::uint32_t units;  // of text written; 0 with an untouched buffer
    bool nul;             // a NUL follows the text
};

class PowerReadFriendlyName : public PowerSchemesTest, public ::testing::WithParamInterface<ReadNameCase> {};

TEST_P(PowerReadFriendlyName, WritesOnlyWithinTheBufferItIsGiven) {
    const ReadNameCase& c = GetParam();
    UseSchemes(GuidText(kShort) + " Short\n" + GuidText(kLong) + (c.marked ? "* " : " ") + kLongName + "\n");
    std::vector<std::uint8_t> buffer(c.size + 16, kFill);
    std::uint32_t size = c.size;
    EXPECT_EQ(power_.ReadFriendlyName(c.scheme, nullptr, nullptr, buffer.data(), &size), c.result);
    EXPECT_EQ(size, c.sizeAfter);

    const std::string expected = (c.scheme == &kLong ? kLongName : std::string("Short")).substr(0, c.units);
    std::string text;
    for (std::uint32_t i = 0; i < c.units; ++i) {
        EXPECT_EQ(buffer[2 * i + 1], 0) << "unit " << i;
        text += static_cast<char>(buffer[2 * i]);
    }
    EXPECT_EQ(text, expected);
    std::size_t end = 2 * c.units;
    if (c.nul) {
        EXPECT_EQ(buffer[end], 0);
        EXPECT_EQ(buffer[end + 1], 0);
        end += 2;
    }
    EXPECT_TRUE(AllFill(buffer.data() + end, buffer.size() - end)) << "written past " << end << " bytes";
    if (c.result == 0) {
        std::u16string units(c.units, u'\0');
        std::memcpy(units.data(), buffer.data(), 2 * c.units);
        EXPECT_EQ(ansi_.FromUtf16(units.data(), units.size()), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PowerReadFriendlyName,
    ::testing::Values(ReadNameCase{"exact", false, &kShort, 12, 0, 12, 5, true},
                      ReadNameCase{"larger", false, &kShort, 40, 0, 12, 5, true},
                      ReadNameCase{"no_room_for_the_nul", false, &kShort, 10, kMoreData, 12, 0, false},
                      ReadNameCase{"empty_buffer", false, &kShort, 0, kMoreData, 12, 0, false},
                      ReadNameCase{"long_name_in_512_bytes", false, &kLong, 512, kMoreData, 514, 0, false},
                      ReadNameCase{"long_name_in_514_bytes", false, &kLong, 514, 0, 514, 256, true},
                      ReadNameCase{"marked_long_name_fills_512_bytes", true, &kLong, 512, 0, 512, 256, false},
                      ReadNameCase{"marked_long_name_in_514_bytes", true, &kLong, 514, 0, 514, 256, true},
                      ReadNameCase{"marked_long_name_in_510_bytes", true, &kLong, 510, kMoreData, 512, 0,
                                   false},
                      ReadNameCase{"unknown_scheme", false, &kAbsent, 64, kFileNotFound, 64, 0, false}),
    CaseLabel());

TEST_F(PowerSchemesTest, ASizeQueryReportsTheBytesWithTheNulUnlessTheNameIsMarked) {
    UseSchemes(GuidText(kShort) + " Short\n" + GuidText(kLong) + "* " + kLongName + "\n");
    std::uint32_t size = 0;
    EXPECT_EQ(power_.ReadFriendlyName(&kShort, nullptr, nullptr, nullptr, &size), 0u);
    EXPECT_EQ(size, 12u);
    size = 0;
    EXPECT_EQ(power_.ReadFriendlyName(&kLong, nullptr, nullptr, nullptr, &size), 0u);
    EXPECT_EQ(size, 512u);
}

// ---- activation --------------------------------------------------------------

// The identifiers of the log's lines, checking that their times never go back.
std::vector<std::string> Logged(const std::string& log) {
    std::istringstream lines(log);
    std::vector<std::string> guids;
    std::string guid;
    unsigned long long ticks = 0, previous = 0;
    while (lines >> guid >> ticks) {
        EXPECT_GE(ticks, previous) << "line " << guids.size();
        previous = ticks;
        guids.push_back(guid);
    }
    EXPECT_TRUE(lines.eof()) << "a line that is not \"{guid} ticks\"";
    return guids;
}

TEST_F(PowerSchemesTest, EveryActivationIsAppendedToTheLogInOrder) {
    EXPECT_EQ(ReadLog(), "");
    EXPECT_EQ(power_.SetActiveScheme(&kHigh), 0u);
    EXPECT_EQ(power_.SetActiveScheme(&kSaver), 0u);
    EXPECT_EQ(power_.SetActiveScheme(&kAbsent), kFileNotFound);
    EXPECT_EQ(Logged(ReadLog()),
              (std::vector<std::string>{GuidText(kHigh), GuidText(kSaver), GuidText(kAbsent)}));
}

TEST_F(PowerSchemesTest, ActivationKnowsTheSchemesOfTheFileOnly) {
    UseSchemes(GuidText(kShort) + " Short\n");
    EXPECT_EQ(power_.SetActiveScheme(&kShort), 0u);
    EXPECT_EQ(power_.SetActiveScheme(&kSaver), kFileNotFound);
    EXPECT_EQ(Logged(ReadLog()), (std::vector<std::string>{GuidText(kShort), GuidText(kSaver)}));
}

}  // namespace
}  // namespace kvl::test
