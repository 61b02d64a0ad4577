#include <gtest/gtest.h>

#include <string>

#include "KorvaluneUnit.h"
#include "MemoryPorts.h"
#include "SchemeIds.h"
#include "schemes/SchemeCatalogue.h"
#include "settings/SettingsStore.h"

namespace kvl::test {
namespace {

constexpr Guid kHighPerf = kHighPerformance;
constexpr Guid kNoSubgroup = ParseGuid("{fea3413e-7e05-4911-9a71-700331f1c294}");

struct Catalogue {
    Catalogue() {
        low.OnChange = [this] { ++lowChanges; catalogue.ComboBoxLowChange(lowList, state); };
        high.OnChange = [this] { ++highChanges; catalogue.ComboBoxHighChange(highList, state); };
    }
    void Build(const Guid& lowScheme, const Guid& highScheme) {
        state.LowScheme = lowScheme;
        state.HighScheme = highScheme;
        catalogue.BuildCatalogue(power, codePage, lowList, highList, state.LowScheme, state.HighScheme);
    }
    MemoryPowerSchemes power;
    MemoryAnsiCodePage codePage;
    ComboBox low{"Select scheme"}, high{"Select scheme"};
    SchemeBox lowList{low}, highList{high};
    SharedState state;
    SchemeCatalogue catalogue;
    int lowChanges = 0, highChanges = 0;
};

TEST(SchemeCatalogue, StandardInstallationMarksSaverLowAndBalancedHigh) {
    Catalogue c;
    c.power.schemes = {{kBalanced, u"Balanced"}, {kHighPerf, u"High performance"}, {kSaver, u"Power saver"}};
    c.Build(kSaver, kBalanced);

    ASSERT_EQ(c.catalogue.SchemeCount, 3);
    for (ComboBox* box : {&c.low, &c.high}) {
        ASSERT_EQ(box->ItemCount(), 3);
        EXPECT_EQ(box->Item(0), "Balanced");
        EXPECT_EQ(box->Item(1), "High performance");
        EXPECT_EQ(box->Item(2), "Power saver");
    }
    EXPECT_EQ(c.low.ItemIndex(), 2);
    EXPECT_EQ(c.low.Text(), "Power saver");
    EXPECT_EQ(c.high.ItemIndex(), 0);
    EXPECT_EQ(c.lowChanges + c.highChanges, 0) << "selecting from code runs no handler";
    EXPECT_FALSE(c.state.FModified);

    // One enumeration per scheme plus the one that ends the list, each with a fresh size of 16.
    ASSERT_EQ(c.power.enumerateCalls.size(), 4u);
    for (std::uint32_t i = 0; i < 4; ++i) {
        const auto& call = c.power.enumerateCalls[i];
        EXPECT_EQ(call.index, i);
        EXPECT_EQ(call.accessFlags, 16u);
        EXPECT_EQ(call.bufferSize, 16u);
        EXPECT_TRUE(call.nullScheme && call.nullSubgroup);
    }
    ASSERT_EQ(c.power.nameCalls.size(), 3u);
    for (const auto& call : c.power.nameCalls) {
        EXPECT_TRUE(call.subgroup == kNoSubgroup);
        EXPECT_EQ(call.bufferSize, 512u);
        EXPECT_TRUE(call.nullSetting);
    }
    EXPECT_TRUE(c.power.nameCalls[2].scheme == kSaver);
}

TEST(SchemeCatalogue, ListsAtMostThirtyTwoSchemes) {
    Catalogue c;
    for (std::uint32_t i = 0; i < 40; ++i) c.power.schemes.push_back({Numbered(i + 1), u"S" + std::u16string(1, u'A' + i % 26)});
    c.Build(Numbered(32), Numbered(33));
    EXPECT_EQ(c.catalogue.SchemeCount, 32);
    EXPECT_EQ(c.low.ItemCount(), 32);
    EXPECT_EQ(c.power.enumerateCalls.size(), 32u) << "no call past the table";
    EXPECT_EQ(c.low.ItemIndex(), 31);
    EXPECT_EQ(c.high.ItemIndex(), -1) << "scheme 33 is not selectable";
    EXPECT_EQ(c.high.Text(), "Select scheme");
}

TEST(SchemeCatalogue, NoSchemesLeavesBothBoxesEmpty) {
    Catalogue c;
    c.Build(kSaver, kBalanced);
    EXPECT_EQ(c.catalogue.SchemeCount, 0);
    for (ComboBox* box : {&c.low, &c.high}) {
        EXPECT_EQ(box->ItemCount(), 0);
        EXPECT_EQ(box->ItemIndex(), -1);
        EXPECT_EQ(box->Text(), "Select scheme");
    }
    EXPECT_TRUE(c.catalogue.NoSubgroupGuid == kNoSubgroup);
}

TEST(SchemeCatalogue, NamesAreBoundedAndConvertedToTheCodePage) {
    Catalogue c;
    const std::u16string full(256, u'x');  // fills the 512-byte buffer with no room for a NUL
    c.power.schemes = {{Numbered(1), full},
                       {Numbered(2), u"Caf\u00e9 \u0416\u4e2d"},
                       {Numbered(3), u"lost", /*nameFails=*/true},
                       {Numbered(4), std::u16string(u"ab\0cd", 5)}};
    c.Build(Guid{}, Guid{});
    ASSERT_EQ(c.low.ItemCount(), 4);
    EXPECT_EQ(c.low.Item(0), std::string(256, 'x'));
    EXPECT_EQ(c.low.Item(1), "Caf\xe9 ??");
    EXPECT_EQ(c.low.Item(2), "") << "a failed read leaves the fresh buffer empty";
    EXPECT_EQ(c.low.Item(3), "ab") << "a name ends at its first NUL";
    EXPECT_EQ(c.high.Item(1), c.low.Item(1));
}

TEST(SchemeCatalogue, MarkingTestsBothBoxesAndTheLaterIndexWins) {
    Catalogue c;
    c.power.schemes = {{kSaver, u"A"}, {kBalanced, u"B"}, {kSaver, u"C"}};
    c.Build(kSaver, kSaver);
    EXPECT_EQ(c.low.ItemIndex(), 2);
    EXPECT_EQ(c.high.ItemIndex(), 2);

    Catalogue missing;
    missing.power.schemes = {{kBalanced, u"B"}};
    missing.Build(Guid{}, kBalanced);  // an existing key without "lowscheme"
    EXPECT_EQ(missing.low.ItemIndex(), -1);
    EXPECT_EQ(missing.low.Text(), "Select scheme");
    EXPECT_TRUE(missing.state.LowScheme == Guid{}) << "the stored identifier is kept";
}

TEST(SchemeCatalogue, ChoosingAndTypingInABox) {
    Catalogue c;
    c.power.schemes = {{kSaver, u"Power saver"}, {kBalanced, u"Balanced"}, {kHighPerf, u"High performance"}};
    c.Build(kSaver, kBalanced);

    c.high.UserPicked(2);
    EXPECT_TRUE(c.state.HighScheme == kHighPerf);
    EXPECT_TRUE(c.state.FModified);
    EXPECT_EQ(c.highChanges, 1);

    c.state.FModified = false;
    c.low.UserTyped("Power sav");  // no item selected any more
    EXPECT_EQ(c.lowChanges, 1);
    EXPECT_TRUE(c.state.LowScheme == kSaver) << "typing keeps the scheme";
    EXPECT_TRUE(c.state.FModified);

    c.low.UserPicked(7);  // beyond the list
    EXPECT_TRUE(c.state.LowScheme == kSaver);
    c.low.UserPicked(1);
    EXPECT_TRUE(c.state.LowScheme == kBalanced);
}

}  // namespace
}  // namespace kvl::test
