// AnsiCodePage over WideCharToMultiByte in Wine's code page 1252, the
// prefix's ANSI code page for an English or C locale (wine-env.sh sets none).
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "CaseLabel.h"
#include "platform/win32/Win32SystemPorts.h"

namespace kvl::test {
namespace {

struct AnsiCase {
    const char* label;
    std::u16string text;
    std::size_t units;  // converted: the text may go on past them
    std::string ansi;
};

class AnsiCodePage : public ::testing::TestWithParam<AnsiCase> {};

TEST_P(AnsiCodePage, ConvertsExactlyTheGivenUnitsWithQuestionMarksForWhatTheCodePageLacks) {
    ASSERT_EQ(::GetACP(), 1252u) << "the prefix's ANSI code page; the expected texts are those of 1252";
    const AnsiCase& c = GetParam();
    win32::AnsiCodePage ansi;
    EXPECT_EQ(ansi.FromUtf16(c.text.data(), c.units), c.ansi);
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(Cases, AnsiCodePage,
                         ::testing::Values(AnsiCase{"ascii", u"Balanced", 8, "Balanced"},
                                           AnsiCase{"latin_letters", u"\u00c9t\u00e9", 3, "\xc9t\xe9"},
                                           AnsiCase{"euro_sign_moves", u"\u20ac5", 2,
                                                    "\x80"
                                                    "5"},
                                           AnsiCase{"cyrillic", u"\u0416", 1, "?"},
                                           AnsiCase{"han_among_ascii", u"a\u4e2d\u6587b", 4, "a??b"},
                                           AnsiCase{"no_units", u"abc", 0, ""},
                                           AnsiCase{"fewer_units_than_the_text", u"abcdef", 2, "ab"},
                                           AnsiCase{"nul_within_the_units", u"a\0b"s, 3, "a\0b"s}),
                         CaseLabel());

}  // namespace
}  // namespace kvl::test
