// The resource tree of a PE executable, read from the file without the help
// of any platform library: type, then name, then language.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Bytes.h"

namespace kvl::test {

// A directory entry's key: a number, or a name (kept as its UTF-16 code units
// narrowed; resource names here are ASCII when present at all).
struct ResourceKey {
    bool named = false;
    std::uint16_t id = 0;
    std::string name;
};

struct ResourceItem {
    ResourceKey key;
    std::uint16_t language = 0;
    Bytes data;  // of the first language, the one the loader finds for a neutral request here
    int languages = 0;
};

struct ResourceType {
    ResourceKey key;
    std::vector<ResourceItem> items;  // in directory order: named first, then IDs ascending
};

struct PeResources {
    std::uint16_t machine = 0;        // IMAGE_FILE_HEADER.Machine
    std::uint16_t optionalMagic = 0;  // 0x10B PE32, 0x20B PE32+
    std::vector<ResourceType> types;

    // The type with this numeric ID, or nullptr.
    const ResourceType* Type(std::uint16_t id) const;
};

PeResources ReadPeResources(const Bytes& file);

}  // namespace kvl::test
