// Reading icons: the .ico file (ICONDIR), the icon group resource
// (GRPICONDIR) and the DIB of one image, which both share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Bytes.h"

namespace kvl::test {

// One directory entry; width and height 0 stand for 256.
struct IconEntry {
    int width = 0, height = 0;
    int colourCount = 0;
    int planes = 0, bitCount = 0;
    std::uint32_t bytes = 0;
    std::uint32_t offset = 0;  // in the .ico file
    std::uint16_t id = 0;      // of the RT_ICON, in a group resource
};

struct IconFile {
    std::vector<IconEntry> entries;
    std::vector<Bytes> images;  // the DIB of each entry
};

IconFile ParseIconFile(const Bytes& file);
// A GRPICONDIR: the entries alone, each naming its RT_ICON by ID.
std::vector<IconEntry> ParseIconGroup(const Bytes& group);

struct Pixel {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    bool masked = false;  // set in the AND mask
};

// A BITMAPINFOHEADER-based icon image, checked for self-consistency and
// decoded, with row 0 at the top.
struct Dib {
    int width = 0, height = 0;  // of the icon, half the header's height
    int bitCount = 0;
    std::vector<std::uint32_t> palette;  // 0x00RRGGBB
    std::vector<std::vector<Pixel>> rows;
    std::size_t expectedBytes = 0;  // header, palette, XOR and AND bitmaps
};

Dib ParseDib(const Bytes& dib);

}  // namespace kvl::test
