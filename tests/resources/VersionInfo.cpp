/*
 * Decodes a version resource into a tree of nodes by recursive descent. ParseVersionInfo starts
 * ParseNode at offset 0, and each call reads one header, key and value, then parses children until
 * its own length is used up, handing its end back to the caller. ParseFixedFileInfo is a separate
 * step for a 52-byte binary value that the caller has taken from a node.
 */
#include "VersionInfo.h"

namespace kvl::test {
namespace {

// Rounds up to a multiple of 4: 30 becomes 32, and 32 stays. Offsets count from the start of the
// resource, not of the node.
std::size_t Align4(std::size_t at) {
    return (at + 3) & ~std::size_t{3};
}

VersionNode ParseNode(const Bytes& b, std::size_t at, std::size_t& end) {
    const std::size_t length = U16(b, at), valueLength = U16(b, at + 2);
    const unsigned type = U16(b, at + 4);
    Require(type <= 1, "version node type is neither binary nor text");
    // This minimum also makes the child loop below advance on every pass; a zero length would
    // parse the same child forever.
    Require(length >= 6, "version node shorter than its header");
    end = at + length;
    RequireRange(b, at, length, "version node");

    VersionNode node;
    node.text = type == 1;
    std::size_t p = at + 6;
    for (std::uint16_t c; (c = U16(b, p)) != 0; p += 2) node.key.push_back(static_cast<char>(c));
    // Steps over the key's terminator before aligning. An 11-character key in a node at 0 ends at
    // 28, its terminator at 30, and the value starts at 32.
    p = Align4(p + 2);
    if (node.text) {
        // The count is in characters; some compilers include the terminator, some do not.
        for (std::size_t i = 0; i < valueLength && p + 2 * i < end; ++i) {
            const std::uint16_t c = U16(b, p + 2 * i);
            if (c == 0) break;
            node.value.push_back(static_cast<char>(c));
        }
        // Skips the full stated count even if the text stopped early at a zero. Text lengths are
        // in 2-byte characters, binary ones in bytes.
        p += 2 * valueLength;
    } else {
        node.binary = Slice(b, p, valueLength, "version node value");
        p += valueLength;
    }
    // Aligns before testing, so padding after the last child is not taken for another node.
    for (p = Align4(p); p < end; p = Align4(p)) {
        std::size_t childEnd = 0;
        node.children.push_back(ParseNode(b, p, childEnd));
        Require(childEnd <= end, "version node child runs past its parent");
        p = childEnd;
    }
    return node;
}

}  // namespace

// Looks at direct children only, compares case-sensitively and returns the first match, as a
// pointer into this node's own list.
const VersionNode* VersionNode::Child(const std::string& name) const {
    for (const VersionNode& c : children) {
        if (c.key == name) return &c;
    }
    return nullptr;
}

VersionNode ParseVersionInfo(const Bytes& resource) {
    std::size_t end = 0;
    return ParseNode(resource, 0, end);
}

FixedVersion ParseFixedFileInfo(const Bytes& v) {
    Require(v.size() == 52, "VS_FIXEDFILEINFO is not 52 bytes");
    FixedVersion f;
    f.signature = U32(v, 0);
    // Each version is two 32-bit words with the more significant half first: 0x00010002 at offset
    // 8 gives file[0] = 1 and file[1] = 2. The signature is returned unchecked.
    const std::uint32_t words[4] = {U32(v, 8), U32(v, 12), U32(v, 16), U32(v, 20)};
    for (int i = 0; i < 2; ++i) {
        f.file[2 * i] = static_cast<std::uint16_t>(words[i] >> 16);
        f.file[2 * i + 1] = static_cast<std::uint16_t>(words[i]);
        f.product[2 * i] = static_cast<std::uint16_t>(words[2 + i] >> 16);
        f.product[2 * i + 1] = static_cast<std::uint16_t>(words[2 + i]);
    }
    return f;
}

}  // namespace kvl::test
