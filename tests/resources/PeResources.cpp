/*
 * Follows the headers of a PE file held in memory to its resource directory and flattens the
 * three-level tree there into types and items. ReadPeResources loads the section table into an
 * Image, which turns relative virtual addresses into file offsets, and Directory and Key then
 * decode the tree. Directories and names are located by offsets from the tree's root, but a leaf
 * gives its data by virtual address, so that goes through Image again. Of each resource only the
 * first language's data is kept, along with the number of languages.
 */
#include "PeResources.h"

namespace kvl::test {
namespace {

// The top bit serves both fields of a directory entry: in the first it marks a name, in the second
// a subdirectory. It has to be masked off before the rest is used as an offset.
constexpr std::uint32_t kSubdirectory = 0x80000000u;
constexpr std::size_t kResourceTableIndex = 2;  // in the optional header's data directories

struct Section {
    std::uint32_t virtualAddress, virtualSize, rawOffset, rawSize;
};

// Keeps a reference to the file, so the bytes must outlive it. The sections must be filled in
// before Offset is called; with none, every address is refused.
class Image {
public:
    explicit Image(const Bytes& file) : file_(file) {}

    std::vector<Section> sections;

    // The file offset of n bytes at a relative virtual address.
    std::size_t Offset(std::uint32_t rva, std::size_t n) const {
        for (const Section& s : sections) {
            const std::uint32_t extent = s.virtualSize != 0 ? s.virtualSize : s.rawSize;
            // The first test keeps the subtraction from wrapping below zero, and comparing the
            // difference avoids an overflow in address plus extent.
            if (rva >= s.virtualAddress && rva - s.virtualAddress < extent) {
                const std::uint32_t into = rva - s.virtualAddress;
                // A section can be larger in memory than in the file. With a raw size of 0x2000,
                // 0x200 bytes at 0x1F00 would end at 0x2100 and are refused, even if the virtual
                // size covers them.
                Require(into + n <= s.rawSize, "resource data runs past its section's file data");
                const std::size_t at = s.rawOffset + static_cast<std::size_t>(into);
                RequireRange(file_, at, n, "resource data");
                return at;
            }
        }
        throw std::runtime_error("address " + std::to_string(rva) + " is in no section");
    }

private:
    const Bytes& file_;
};

ResourceKey Key(const Bytes& f, std::size_t root, std::uint32_t raw) {
    ResourceKey key;
    if ((raw & kSubdirectory) == 0) {
        Require(raw <= 0xFFFF, "resource ID above 16 bits");
        key.id = static_cast<std::uint16_t>(raw);
        return key;
    }
    key.named = true;
    // A raw value of 0x80000120 puts the name's length at root + 0x120 and its first unit at root
    // + 0x122. The length counts UTF-16 units, and no terminator is looked for.
    const std::size_t at = root + (raw & ~kSubdirectory);
    const unsigned length = U16(f, at);
    for (unsigned i = 0; i < length; ++i) key.name.push_back(static_cast<char>(U16(f, at + 2 + 2 * i)));
    return key;
}

struct Entry {
    ResourceKey key;
    std::uint32_t target;  // offset from the root; the flag marks a subdirectory
};

// Reads one level only; the caller descends. Entries of 8 bytes follow a 16-byte header, so the
// third starts at 32.
std::vector<Entry> Directory(const Bytes& f, std::size_t root, std::uint32_t offset) {
    const std::size_t at = root + offset;
    const unsigned count = U16(f, at + 12) + U16(f, at + 14);  // named, then numbered
    std::vector<Entry> entries;
    for (unsigned i = 0; i < count; ++i) {
        const std::size_t e = at + 16 + 8 * i;
        entries.push_back({Key(f, root, U32(f, e)), U32(f, e + 4)});
    }
    return entries;
}

}  // namespace

const ResourceType* PeResources::Type(std::uint16_t id) const {
    for (const ResourceType& t : types) {
        // A named type keeps id 0, so without the first test it would answer a request for 0.
        if (!t.key.named && t.key.id == id) return &t;
    }
    return nullptr;
}

PeResources ReadPeResources(const Bytes& f) {
    Require(U16(f, 0) == 0x5A4D, "no MZ signature");
    const std::size_t pe = U32(f, 0x3C);
    Require(U32(f, pe) == 0x00004550, "no PE signature");
    PeResources out;
    const std::size_t coff = pe + 4;
    out.machine = U16(f, coff);
    const unsigned sectionCount = U16(f, coff + 2);
    const std::size_t optionalSize = U16(f, coff + 16);
    const std::size_t optional = coff + 20;
    out.optionalMagic = U16(f, optional);
    Require(out.optionalMagic == 0x10B || out.optionalMagic == 0x20B, "unknown optional header");
    // The fixed part of the optional header is 96 bytes in PE32 and 112 in PE32+; the directory
    // count is its last field, hence the 4 subtracted below.
    const std::size_t directories = optional + (out.optionalMagic == 0x10B ? 96 : 112);
    const std::uint32_t directoryCount = U32(f, directories - 4);  // NumberOfRvaAndSizes
    Require(directoryCount > kResourceTableIndex, "no resource table entry");
    const std::uint32_t resourceRva = U32(f, directories + 8 * kResourceTableIndex);
    const std::uint32_t resourceSize = U32(f, directories + 8 * kResourceTableIndex + 4);

    Image image(f);
    // Uses the header's stated size because the number of data directories varies.
    const std::size_t sectionTable = optional + optionalSize;
    for (unsigned i = 0; i < sectionCount; ++i) {
        const std::size_t s = sectionTable + 40 * i;
        // The offsets follow the member order of Section, not the order in the file, where the
        // virtual size comes first.
        image.sections.push_back({U32(f, s + 12), U32(f, s + 8), U32(f, s + 20), U32(f, s + 16)});
    }
    // A file without resources is no error: the machine and magic are returned with an empty type
    // list.
    if (resourceRva == 0 || resourceSize == 0) return out;
    // Checks the whole tree once against a single section, since the offsets below are added to
    // the root without further translation.
    const std::size_t root = image.Offset(resourceRva, resourceSize);

    // The depth is fixed at three nested levels, so a directory offset that points back up the
    // tree cannot cause endless descent.
    for (const Entry& type : Directory(f, root, 0)) {
        Require(type.target & kSubdirectory, "resource type entry is not a directory");
        ResourceType& t = out.types.emplace_back();
        t.key = type.key;
        for (const Entry& name : Directory(f, root, type.target & ~kSubdirectory)) {
            Require(name.target & kSubdirectory, "resource name entry is not a directory");
            const std::vector<Entry> languages = Directory(f, root, name.target & ~kSubdirectory);
            Require(!languages.empty(), "resource with no language");
            const Entry& first = languages.front();
            Require((first.target & kSubdirectory) == 0, "resource language entry is not data");
            const std::size_t leaf = root + first.target;
            const std::uint32_t dataRva = U32(f, leaf), dataSize = U32(f, leaf + 4);
            ResourceItem item;
            item.key = name.key;
            item.language = first.key.id;
            item.languages = static_cast<int>(languages.size());
            item.data = Slice(f, image.Offset(dataRva, dataSize), dataSize, "resource data");
            t.items.push_back(std::move(item));
        }
    }
    return out;
}

}  // namespace kvl::test
