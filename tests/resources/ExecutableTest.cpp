// The resources of both built executables, read from the PE files: the icon
// groups and their images, the version and the manifest.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Expected.h"
#include "IconFormat.h"
#include "PeResources.h"
#include "VersionInfo.h"

namespace kvl::test {
namespace {

// Predefined Windows resource types, as the integer IDs the resource directory holds. A group (14)
// holds only a list; the pictures it names are separate items of type 3.
constexpr std::uint16_t kRtIcon = 3, kRtGroupIcon = 14, kRtVersion = 16, kRtManifest = 24;
constexpr std::uint16_t kVersionId = 1;   // VS_VERSION_INFO
constexpr std::uint16_t kManifestId = 1;  // CREATEPROCESS_MANIFEST_RESOURCE_ID

struct Target {
    const char* name;
    const char* path;
    std::uint16_t machine;
    std::uint16_t optionalMagic;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Target.
// Without it a failing case would print the bytes of the struct.
void PrintTo(const Target& target, std::ostream* os) {
    *os << target.path;
}

// 0x014C and 0x8664 are the PE machine codes of 32-bit x86 and x64. 0x10B marks a PE32 optional
// header and 0x20B a PE32+ one, so each row pairs a machine with the header layout that belongs to
// it.
constexpr Target kTargets[] = {
    {"i686", KVL_EXE_I686, 0x014C, 0x10B},
    {"x86_64", KVL_EXE_X86_64, 0x8664, 0x20B},
};

// A null type gives null, so a missing type and a missing ID reach the caller as the same result,
// to be caught by one ASSERT_NE. Named items are passed over before their ID is compared. The
// pointer leads into the type's own list and is good only as long as that list is.
const ResourceItem* Item(const ResourceType* type, std::uint16_t id) {
    if (type == nullptr) return nullptr;
    for (const ResourceItem& item : type->items) {
        if (!item.key.named && item.key.id == id) return &item;
    }
    return nullptr;
}

// A name is put in quotes, so an item named "1" cannot be mistaken for the item with ID 1 when
// keys are compared as text.
std::string KeyText(const ResourceKey& key) {
    return key.named ? "\"" + key.name + "\"" : std::to_string(key.id);
}

class Executable : public ::testing::TestWithParam<Target> {
protected:
    // GoogleTest makes a new fixture for each test, so the file is read and parsed again every
    // time. If either step throws, the test fails here and its body does not run.
    void SetUp() override { pe_ = ReadPeResources(ReadFileBytes(GetParam().path)); }

    // Throws instead of asserting, because the fatal ASSERT macros cannot be used in a function
    // that returns a value. GoogleTest reports the exception as a failure of the running test, so
    // callers may use the reference without a check.
    const ResourceType& RequireType(std::uint16_t id) const {
        const ResourceType* type = pe_.Type(id);
        if (type == nullptr) throw std::runtime_error("no resources of type " + std::to_string(id));
        return *type;
    }

    PeResources pe_;
};

TEST_P(Executable, IsBuiltForItsTarget) {
    EXPECT_EQ(pe_.machine, GetParam().machine);
    EXPECT_EQ(pe_.optionalMagic, GetParam().optionalMagic);
}

// The two lists are compared whole, so a missing, extra, named or reordered group fails the test,
// not only a wrong first one.
TEST_P(Executable, HasTheFourIconGroupsWithTheProgramFileIconFirst) {
    const ResourceType& groups = RequireType(kRtGroupIcon);
    std::vector<std::string> have, want;
    for (const ResourceItem& item : groups.items) have.push_back(KeyText(item.key));
    for (const ExpectedIcon& icon : kExpectedIcons) want.push_back(std::to_string(icon.id));
    // The shell shows the group listed first, which is the lowest ID when none is named.
    EXPECT_EQ(have, want);
    // Has to be fatal: front() on an empty list is undefined, and the comparison above lets the
    // test go on after a failure.
    ASSERT_FALSE(groups.items.empty());
    EXPECT_EQ(KeyText(groups.items.front().key), std::to_string(IDI_PROGRAM));
}

// Checks each picture twice, since the group entry and the image behind it state size and depth
// separately: first what the entry claims, then what the decoded image holds.
TEST_P(Executable, EveryGroupListsTheNineImagesAndEachIsPresent) {
    const ResourceType& groups = RequireType(kRtGroupIcon);
    // Type rather than RequireType: if it gives null, Item passes that on and the ASSERT_NE below
    // fails with the entry's number in its trace.
    const ResourceType* icons = pe_.Type(kRtIcon);
    for (const ResourceItem& group : groups.items) {
        SCOPED_TRACE("group " + KeyText(group.key));
        const std::vector<IconEntry> entries = ParseIconGroup(group.data);
        // Fatal, because the loop uses the same index for kExpectedImages and would read past its
        // end if the group listed more entries.
        ASSERT_EQ(entries.size(), std::size(kExpectedImages));
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const IconEntry& e = entries[i];
            const ExpectedImage& want = kExpectedImages[i];
            SCOPED_TRACE("entry " + std::to_string(i) + ", RT_ICON " + std::to_string(e.id));
            EXPECT_EQ(e.width, want.size);
            EXPECT_EQ(e.height, want.size);
            EXPECT_EQ(e.bitCount, want.bitCount);
            EXPECT_EQ(e.planes, 1);
            const ResourceItem* image = Item(icons, e.id);
            ASSERT_NE(image, nullptr) << "the group names an icon image that is not there";
            EXPECT_EQ(image->data.size(), e.bytes);
            const DecodedImage decoded = ParseIconImage(image->data);
            EXPECT_EQ(decoded.storage, want.storage);
            EXPECT_EQ(decoded.width, want.size);
            EXPECT_EQ(decoded.height, want.size);
            EXPECT_EQ(decoded.bitCount, want.bitCount);
            // The decoder works out where the image ends from its contents. Equality with the
            // stored size shows that no stray bytes follow it.
            EXPECT_EQ(decoded.expectedBytes, image->data.size());
            if (decoded.storage == Storage::Png) {
                EXPECT_EQ(e.bitCount, 32)
                    << "a PNG holds 32-bit pixels, and the entry's depth is what Windows picks an image by";
            }
        }
    }
}

// Ties each group to its file in res/, and shows the build took the files as
// they are now.
TEST_P(Executable, GroupsCarryTheImagesOfTheKeptIconFiles) {
    const ResourceType& groups = RequireType(kRtGroupIcon);
    const ResourceType* icons = pe_.Type(kRtIcon);
    for (const ExpectedIcon& icon : kExpectedIcons) {
        SCOPED_TRACE(icon.file);
        const ResourceItem* group = Item(&groups, icon.id);
        ASSERT_NE(group, nullptr);
        const std::vector<IconEntry> entries = ParseIconGroup(group->data);
        const IconFile kept = ParseIconFile(ReadFileBytes(KeptIconPath(icon)));
        // Equal counts make kept.images[i] valid for every entry, and pair the images by position:
        // entry 0 of the group with image 0 of the file.
        ASSERT_EQ(entries.size(), kept.images.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const ResourceItem* image = Item(icons, entries[i].id);
            ASSERT_NE(image, nullptr);
            // Compares every byte of the stored image, header and palette included, so a picture
            // that looks the same but is encoded differently also fails.
            EXPECT_TRUE(image->data == kept.images[i]) << "image " << i << " differs from the file";
        }
    }
}

// The reverse of the check that each listed image is present: here every image must be listed by
// some group. An ID used by several groups is collected more than once, which does no harm to the
// search.
TEST_P(Executable, HoldsNoIconImageOutsideTheGroups) {
    std::vector<std::uint16_t> referenced;
    for (const ResourceItem& group : RequireType(kRtGroupIcon).items) {
        for (const IconEntry& e : ParseIconGroup(group.data)) referenced.push_back(e.id);
    }
    for (const ResourceItem& image : RequireType(kRtIcon).items) {
        EXPECT_FALSE(image.key.named);
        EXPECT_NE(std::find(referenced.begin(), referenced.end(), image.key.id), referenced.end())
            << "RT_ICON " << KeyText(image.key) << " belongs to no group";
    }
}

std::vector<std::uint16_t> VersionFields(const std::string& dotted) {
    std::vector<std::uint16_t> fields;
    std::istringstream in(dotted);
    for (std::string field; std::getline(in, field, '.');)
        fields.push_back(static_cast<std::uint16_t>(std::stoi(field)));
    return fields;
}

TEST_P(Executable, FixedVersionInfoGivesTheProjectVersion) {
    const ResourceItem* item = Item(&RequireType(kRtVersion), kVersionId);
    ASSERT_NE(item, nullptr);
    const VersionNode root = ParseVersionInfo(item->data);
    EXPECT_EQ(root.key, "VS_VERSION_INFO");
    // The root node's value must be binary, as the fixed version block is parsed from root.binary
    // next.
    ASSERT_FALSE(root.text);
    const FixedVersion fixed = ParseFixedFileInfo(root.binary);
    // The signature that opens every VS_FIXEDFILEINFO; a mismatch means the numbers compared below
    // were not read from such a block.
    EXPECT_EQ(fixed.signature, 0xFEEF04BDu);
    const std::vector<std::uint16_t> want = VersionFields(KVL_PROJECT_VERSION);
    EXPECT_EQ(std::vector<std::uint16_t>(fixed.file, fixed.file + 4), want);
    EXPECT_EQ(std::vector<std::uint16_t>(fixed.product, fixed.product + 4), want);
}

// Walks three levels down from the root: StringFileInfo, then one table for a language and code
// page, then the strings. Each step is asserted before the next pointer is used.
TEST_P(Executable, VersionStringsNameTheProduct) {
    const ResourceItem* item = Item(&RequireType(kRtVersion), kVersionId);
    ASSERT_NE(item, nullptr);
    const VersionNode root = ParseVersionInfo(item->data);
    const VersionNode* strings = root.Child("StringFileInfo");
    ASSERT_NE(strings, nullptr);
    // U.S. English, as Unicode or as the Western code page.
    const VersionNode* table = strings->Child("040904B0");
    // A table's key is its language and code page in hexadecimal: 0409 is U.S. English, 04B0 is
    // 1200 (Unicode) and 04E4 is 1252 (Western).
    if (table == nullptr) table = strings->Child("040904E4");
    if (table == nullptr) table = strings->Child("040904b0");
    ASSERT_NE(table, nullptr) << "no U.S. English string table";

    struct Row {
        const char* key;
        std::string value;
    };
    // The two version strings must match the project version character for character, while the
    // fixed block is compared number by number.
    const Row rows[] = {
        {"CompanyName", "Korvalune"},
        {"FileDescription", "Korvalune Power Control"},
        {"FileVersion", KVL_PROJECT_VERSION},
        {"InternalName", "KVLPowerCtrl.exe"},
        {"OriginalFilename", "KVLPowerCtrl.exe"},
        {"ProductName", "Korvalune Power Control"},
        {"ProductVersion", KVL_PROJECT_VERSION},
    };
    for (const Row& row : rows) {
        const VersionNode* value = table->Child(row.key);
        ASSERT_NE(value, nullptr) << row.key;
        EXPECT_TRUE(value->text) << row.key;
        EXPECT_EQ(value->value, row.value) << row.key;
    }
}

// The element of the manifest that contains the given text, from its '<' to its '>'.
std::string ElementAround(const std::string& xml, const std::string& text) {
    const std::size_t at = xml.find(text);
    if (at == std::string::npos) return "";
    // Searches backwards for the '<' and forwards for the '>', so the text may be any attribute of
    // the element, wherever it stands in the tag.
    const std::size_t open = xml.rfind('<', at), close = xml.find('>', at);
    if (open == std::string::npos || close == std::string::npos) return "";
    return xml.substr(open, close - open + 1);
}

TEST_P(Executable, ManifestAsksForCommonControls6AndDeclaresTheSystem) {
    const ResourceType& manifests = RequireType(kRtManifest);
    ASSERT_EQ(manifests.items.size(), 1u) << "the loader would take only one process manifest";
    const ResourceItem* item = Item(&manifests, kManifestId);
    ASSERT_NE(item, nullptr) << "the process manifest must have ID 1";
    const std::string xml(item->data.begin(), item->data.end());

    // The three attributes are looked for in this one element and not in the whole manifest, so
    // the version or architecture of another assembly cannot satisfy them. The match is literal:
    // double quotes and no spaces around the equals sign.
    const std::string controls = ElementAround(xml, "name=\"Microsoft.Windows.Common-Controls\"");
    ASSERT_FALSE(controls.empty()) << "no dependency on the common controls";
    EXPECT_NE(controls.find("version=\"6.0.0.0\""), std::string::npos) << controls;
    EXPECT_NE(controls.find("publicKeyToken=\"6595b64144ccf1df\""), std::string::npos) << controls;
    EXPECT_NE(controls.find("processorArchitecture=\"*\""), std::string::npos) << controls;

    // Fragments that begin with '>' and end with the closing tag pin the element's whole text, so
    // a longer or different value does not match.
    const char* const fragments[] = {
        "{e2011457-1546-43c5-a5fe-008deee3d3f0}",  // Windows Vista
        "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // Windows 7
        "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  // Windows 8
        "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  // Windows 8.1
        "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // Windows 10 and 11
        ">true/pm</dpiAware>",
        ">PerMonitorV2, PerMonitor</dpiAwareness>",
        "level=\"asInvoker\"",
    };
    for (const char* fragment : fragments) {
        EXPECT_NE(xml.find(fragment), std::string::npos) << "the manifest lacks " << fragment;
    }
}

// The last part of each test's name comes from the target's name, as in
// Build/Executable.IsBuiltForItsTarget/i686. GoogleTest accepts only letters, digits and
// underscores there, so a path would not do.
INSTANTIATE_TEST_SUITE_P(Build, Executable, ::testing::ValuesIn(kTargets),
                         [](const ::testing::TestParamInfo<Target>& row) {
                             return std::string(row.param.name);
                         });

}  // namespace
}  // namespace kvl::test
