// The VS_VERSIONINFO tree of an RT_VERSION resource: nodes of length, value
// length, type and a UTF-16 key, each value and child aligned to 32 bits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Bytes.h"

namespace kvl::test {

struct VersionNode {
    std::string key;
    bool text = false;
    Bytes binary;       // the value of a binary node
    std::string value;  // the value of a text node, without its terminator
    std::vector<VersionNode> children;

    // The child with this key, or nullptr.
    const VersionNode* Child(const std::string& name) const;
};

VersionNode ParseVersionInfo(const Bytes& resource);

struct FixedVersion {
    std::uint32_t signature = 0;
    std::uint16_t file[4] = {};  // major, minor, build, revision
    std::uint16_t product[4] = {};
};

FixedVersion ParseFixedFileInfo(const Bytes& value);

}  // namespace kvl::test
