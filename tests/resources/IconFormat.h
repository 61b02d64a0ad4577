// Reading icons: the .ico file (ICONDIR), the icon group resource
// (GRPICONDIR) and the image of one entry, a DIB or a PNG, which both share.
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

// How an entry stores its image. Windows reads a PNG from Vista on, in place
// of a 32-bit DIB.
enum class Storage { Dib, Png };

// An icon image, checked for self-consistency and decoded, with row 0 at the
// top. A PNG has no AND mask: its fully transparent pixels count as masked,
// which is what the mask of the same image as a 32-bit DIB would say.
struct DecodedImage {
    Storage storage = Storage::Dib;
    int width = 0, height = 0;           // of the icon; a DIB's header gives twice the height
    int bitCount = 0;                    // a PNG's 8-bit RGBA counts as 32
    std::vector<std::uint32_t> palette;  // 0x00RRGGBB
    std::vector<std::vector<Pixel>> rows;
    // DIB: header, palette, XOR and AND bitmaps. PNG: up to the end of its IEND chunk.
    std::size_t expectedBytes = 0;
};

// A BITMAPINFOHEADER-based image.
DecodedImage ParseDib(const Bytes& dib);
// A PNG of 8-bit RGBA without interlace, the only kind an icon entry of 32
// bits may hold; every chunk's CRC and the zlib stream's checksum are checked.
DecodedImage ParsePng(const Bytes& png);
// Either, told apart by the PNG signature as Windows does.
DecodedImage ParseIconImage(const Bytes& image);

}  // namespace kvl::test
