// The Windows icon file: an ICONDIR, one ICONDIRENTRY per image, then each
// image as a DIB (BITMAPINFOHEADER with doubled height, palette, XOR pixels,
// AND mask) in the order of the entries.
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

struct IconImage {
    int size = 0;
    int bitsPerPixel = 0;
    Bytes dib;
};

Bytes EncodeIconFile(const std::vector<IconImage>& images);

// The image a DIB shows, decoded back for the contact sheet: AND-masked
// pixels come back transparent.
Image DecodeDib(const Bytes& dib);

}  // namespace kvl::icons
