// The scheme catalogue over PowerSchemes (the stand-in powrprof.dll, see
// PowerSchemesTest.cpp) and AnsiCodePage: what the two boxes list when the
// names come through the real library calls and the real conversion.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "CaseLabel.h"
#include "KorvaluneUnit.h"
#include "SchemeIds.h"
#include "Win32TestSupport.h"
#include "controls/ComboBox.h"
#include "platform/win32/Win32SystemPorts.h"
#include "schemes/SchemeCatalogue.h"

namespace kvl::test {
namespace {

// One line of a scheme file: the GUID in braces, a space, the name. The number fills the GUID's
// first group in hexadecimal, so 33 gives "{00000021-". The GUID takes 38 characters and its NUL,
// which fit the 40 of the buffer. With mayDropNul an asterisk follows the closing brace.
std::string NumberedLine(std::uint32_t n, const std::string& name, bool mayDropNul = false) {
    char id[40];
    std::snprintf(id, sizeof id, "{%08x-0000-0000-0000-000000000000}", static_cast<unsigned>(n));
    return id + std::string(mayDropNul ? "* " : " ") + name + "\n";
}

std::string SchemeName(std::uint32_t n) {
    return "Scheme " + std::to_string(n);
}

struct CatalogueCase {
    const char* label;
    // An empty string is not the same as none: it still writes a file, one that offers no schemes.
    std::optional<std::string> file;  // the stand-in's scheme file; none: its three standard schemes
    Guid low, high;                   // stored
    std::vector<std::string> items;
    // The position expected to be selected in each box, from 0; -1 where the stored scheme is not
    // in the list.
    int lowIndex, highIndex;
};

// Eight more than the 32 names the case expects to be listed.
std::string FortySchemes() {
    std::string lines;
    for (std::uint32_t n = 1; n <= 40; ++n) lines += NumberedLine(n, SchemeName(n));
    return lines;
}

std::vector<std::string> FirstNames(std::uint32_t count) {
    std::vector<std::string> names;
    for (std::uint32_t n = 1; n <= count; ++n) names.push_back(SchemeName(n));
    return names;
}

class SchemeCatalogueTest : public ::testing::TestWithParam<CatalogueCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(StandInPowerLibraryLoaded());
        // The conversion uses the system's code page; under another one "\xe9" would not be the
        // expected byte for é.
        ASSERT_EQ(::GetACP(), 1252u) << "the expected names are those of code page 1252";
        char temp[MAX_PATH] = {};
        // The path returned ends in a backslash, so the file name is appended as it is.
        ASSERT_GT(::GetTempPathA(MAX_PATH, temp), 0u);
        file_ = std::string(temp) + "kvl-catalogue-schemes.txt";
        ::SetEnvironmentVariableA("KVL_POWRPROF_SCHEMES", nullptr);
    }

    void TearDown() override {
        ::SetEnvironmentVariableA("KVL_POWRPROF_SCHEMES", nullptr);
        ::DeleteFileA(file_.c_str());
    }

    // Has to run before the catalogue is built. The file is complete before the variable names it,
    // and TearDown clears the variable before deleting the file.
    void UseSchemes(const std::string& lines) {
        ASSERT_TRUE(WriteWholeFile(file_, lines));
        ::SetEnvironmentVariableA("KVL_POWRPROF_SCHEMES", file_.c_str());
    }

    std::string file_;
};

TEST_P(SchemeCatalogueTest, ListsTheServedNamesInBothBoxesAndMarksTheStoredSchemes) {
    const CatalogueCase& c = GetParam();
    if (c.file) UseSchemes(*c.file);

    win32::PowerSchemes power;
    win32::AnsiCodePage codePage;
    // The text a box keeps showing while nothing is selected, which the checks at the end rely on.
    ComboBox low{"Select scheme"}, high{"Select scheme"};
    SchemeCatalogue catalogue;
    SchemeBox lowList(low), highList(high);
    win32::PowerModes modes;  // the stand-in offers none unless told to
    Settings settings;
    settings.LowScheme = c.low;
    settings.HighScheme = c.high;
    catalogue.BuildCatalogue(power, modes, codePage, lowList, highList, settings, /*schemesStored=*/true);

    EXPECT_EQ(catalogue.SchemeCount, static_cast<int>(c.items.size()));
    for (const ComboBox* box : {&low, &high}) {
        SCOPED_TRACE(box == &low ? "low box" : "high box");
        // Asserted, not just expected: the loop indexes the expected names by the box's own count
        // and would run past them if the box held more.
        ASSERT_EQ(box->ItemCount(), static_cast<int>(c.items.size()));
        for (int i = 0; i < box->ItemCount(); ++i) EXPECT_EQ(box->Item(i), c.items[i]) << "item " << i;
    }
    EXPECT_EQ(low.ItemIndex(), c.lowIndex);
    EXPECT_EQ(high.ItemIndex(), c.highIndex);
    // An index of -1 must not reach the list of names; the box then shows its initial text.
    EXPECT_EQ(low.Text(), c.lowIndex < 0 ? "Select scheme" : c.items[c.lowIndex]);
    EXPECT_EQ(high.Text(), c.highIndex < 0 ? "Select scheme" : c.items[c.highIndex]);
}

// Of the forty schemes, number 32 is the last one listed, at index 31. Number 33 is stored for the
// high box but cut off, so nothing is selected there and the index is -1. An all-zero Guid matches
// no listed scheme and gives -1 as well. In "name_outside_the_code_page" é becomes the single byte
// e9, and the two characters that 1252 lacks become one question mark each.
INSTANTIATE_TEST_SUITE_P(
    Cases, SchemeCatalogueTest,
    ::testing::Values(CatalogueCase{"standard_schemes_with_the_defaults_stored",
                                    std::nullopt,
                                    kSaver,
                                    kBalanced,
                                    {"Power saver", "Balanced", "High performance"},
                                    0,
                                    1},
                      CatalogueCase{"forty_schemes_of_which_32_are_listed", FortySchemes(), Numbered(32),
                                    Numbered(33), FirstNames(32), 31, -1},
                      // The next name lies right after the buffer: a name read past its 256
                      // units would run into it.
                      CatalogueCase{"name_of_256_units_without_its_nul",
                                    NumberedLine(1, std::string(256, 'x'), true) + NumberedLine(2, "next"),
                                    Numbered(2),
                                    Guid{},
                                    {std::string(256, 'x'), "next"},
                                    1,
                                    -1},
                      CatalogueCase{"name_outside_the_code_page",
                                    NumberedLine(1, "Caf\xc3\xa9 \xd0\x96\xe4\xb8\xad"),
                                    Guid{},
                                    Numbered(1),
                                    {"Caf\xe9 ??"},
                                    -1,
                                    0},
                      CatalogueCase{"empty_scheme_file", "", kSaver, kBalanced, {}, -1, -1}),
    CaseLabel());

}  // namespace
}  // namespace kvl::test
