// All images of all icons on one PNG, to look at them the way a shell or a
// tray will show them.
#pragma once

#include <cstdint>
#include <vector>

#include "IconFile.h"

namespace kvl::icons {

// icons[i][j] is image j of icon i. Each icon takes two rows of cells, one over
// a light checkerboard and one over a dark taskbar grey; the columns follow
// the images, every image enlarged scale times.
std::vector<std::uint8_t> ContactSheetPng(const std::vector<std::vector<IconImage>>& icons, int scale);

}  // namespace kvl::icons
