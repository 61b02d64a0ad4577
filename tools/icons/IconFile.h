// The Windows icon file: an ICONDIR, one ICONDIRENTRY per image, then each
// image in the order of the entries, as a DIB (BITMAPINFOHEADER with doubled
// height, palette, XOR pixels, AND mask) or as a PNG file.
#pragma once

#include <cstdint>
#include <vector>

#include "Raster.h"

namespace kvl::icons {

using Bytes = std::vector<std::uint8_t>;

// The sixteen colours of the standard Windows palette, in its order.
extern const Rgb kStandard16[16];

// One image of an icon as it is stored in the file and in an RT_ICON resource.
// 4 and 8 bits per pixel keep only pixels at least half covered; 32 bits keep
// the full alpha. The AND mask marks the pixels that are left transparent.
Bytes EncodeDib(const Image& image, int bitsPerPixel);

// A 32-bit image as a PNG (8-bit RGBA): the pixels of its DIB without the
// AND mask, which the alpha makes redundant. Windows takes this form from
// Vista on, the system this program needs, and it is a fraction of the DIB's
// size at the large sizes; the entry still says 32 bits.
Bytes EncodePngImage(const Image& image);

struct IconImage {
    int size = 0;
    int bitsPerPixel = 0;
    Bytes data;  // a DIB or a PNG
};

Bytes EncodeIconFile(const std::vector<IconImage>& images);

// The image an entry shows, DIB or PNG, decoded back for the contact sheet:
// AND-masked pixels come back transparent.
Image DecodeIconImage(const Bytes& data);

}  // namespace kvl::icons
