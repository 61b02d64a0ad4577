// 8-bit PNGs, RGB or RGBA: the contact sheet, and the large true-colour icon
// images, which Windows reads in PNG form since Vista.
#pragma once

#include <cstdint>
#include <vector>

namespace kvl::icons {

// pixels holds width * height pixels of `channels` bytes each (3: RGB, 4: RGBA
// with straight alpha), row after row from the top. The same pixels give the
// same bytes (a fixed compression level, no time stamp), so that icons drawn
// again match the kept ones.
std::vector<std::uint8_t> EncodePng(int width, int height, int channels,
                                    const std::vector<std::uint8_t>& pixels);

struct PngPixels {
    int width = 0, height = 0, channels = 0;
    std::vector<std::uint8_t> pixels;  // as EncodePng takes them
};

// Reads back what EncodePng writes, and nothing else: a filtered, interlaced
// or indexed file is refused.
PngPixels DecodePng(const std::vector<std::uint8_t>& png);

}  // namespace kvl::icons
