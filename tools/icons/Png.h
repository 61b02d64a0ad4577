// An 8-bit RGB PNG, enough for the contact sheet of the icons.
#pragma once

#include <cstdint>
#include <vector>

namespace kvl::icons {

// rgb holds width * height pixels, three bytes each, row after row from the top.
std::vector<std::uint8_t> EncodePng(int width, int height, const std::vector<std::uint8_t>& rgb);

}  // namespace kvl::icons
