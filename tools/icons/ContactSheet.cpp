#include "ContactSheet.h"

#include <algorithm>
#include <cstddef>

#include "Png.h"

namespace kvl::icons {
namespace {

constexpr Rgb kSeparator{255, 255, 255}, kCheckLight{204, 204, 204}, kCheckDark{244, 244, 244};
constexpr Rgb kTaskbar{32, 32, 32};

}  // namespace

std::vector<std::uint8_t> ContactSheetPng(const std::vector<std::vector<IconImage>>& icons, int scale) {
    int largest = 0;
    std::size_t columns = 0;
    for (const auto& icon : icons) {
        columns = std::max(columns, icon.size());
        for (const IconImage& image : icon) largest = std::max(largest, image.size);
    }
    const int pad = 2 * scale, cell = largest * scale + 2 * pad;
    const int width = static_cast<int>(columns) * cell, height = static_cast<int>(icons.size()) * 2 * cell;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    auto put = [&](int x, int y, Rgb c) {
        std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
        p[0] = c.r, p[1] = c.g, p[2] = c.b;
    };

    for (std::size_t row = 0; row < icons.size() * 2; ++row) {
        const bool dark = row % 2 == 1;
        for (std::size_t col = 0; col < columns; ++col) {
            const int cx = static_cast<int>(col) * cell, cy = static_cast<int>(row) * cell;
            for (int y = 0; y < cell; ++y) {
                for (int x = 0; x < cell; ++x) {
                    const bool edge = x == 0 || y == 0;
                    const bool check = ((x / (4 * scale)) + (y / (4 * scale))) % 2 == 0;
                    put(cx + x, cy + y,
                        edge    ? kSeparator
                        : dark  ? kTaskbar
                        : check ? kCheckLight
                                : kCheckDark);
                }
            }
            if (col >= icons[row / 2].size()) continue;
            const Image image = DecodeIconImage(icons[row / 2][col].data);
            const int left = cx + pad + (largest - image.Size()) * scale / 2;
            const int top = cy + pad + (largest - image.Size()) * scale / 2;
            for (int y = 0; y < image.Size() * scale; ++y) {
                for (int x = 0; x < image.Size() * scale; ++x) {
                    const Rgba& s = image.At(x / scale, y / scale);
                    std::uint8_t* d = &rgb[(static_cast<std::size_t>(top + y) * width + left + x) * 3];
                    auto over = [&](std::uint8_t src, std::uint8_t& dst) {
                        dst = static_cast<std::uint8_t>((src * s.a + dst * (255 - s.a) + 127) / 255);
                    };
                    over(s.r, d[0]);
                    over(s.g, d[1]);
                    over(s.b, d[2]);
                }
            }
        }
    }
    return EncodePng(width, height, 3, rgb);
}

}  // namespace kvl::icons
