/*
 * Turns layers of convex, rounded shapes into an anti-aliased square image by supersampling.
 * Render first computes a bounding box per shape, then asks at each sample point which layer is
 * topmost, going through Shape::Contains only where the box admits the point. Contains combines a
 * side-of-edge test with a squared distance to the outline. The samples that hit a layer are then
 * averaged into one straight-alpha pixel.
 */
#include "Raster.h"

#include <algorithm>
#include <cstddef>

namespace kvl::icons {
namespace {

// 16 x 16 samples give 256 coverage levels, one for each alpha value.
constexpr int kGrid = 16;

double Cross(Point o, Point a, Point b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

double SegmentDistance2(Point p, Point a, Point b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    double t = 0;
    if (len2 > 0) {
        // Projects p onto the line and clamps to the ends, so the distance is to the segment. When
        // a equals b, t stays 0 and the result is the distance to that point, which the one-corner
        // case in Contains relies on.
        t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2;
        t = t < 0 ? 0 : (t > 1 ? 1 : t);
    }
    const double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
    return ex * ex + ey * ey;
}

}  // namespace

bool Shape::Contains(Point p) const {
    const std::size_t n = corners.size();
    if (n >= 3) {
        bool positive = false, negative = false;
        for (std::size_t i = 0; i < n; ++i) {
            const double c = Cross(corners[i], corners[(i + 1) % n], p);
            positive |= c > 0;
            negative |= c < 0;
        }
        // Inside means no two edges see p on opposite sides, whichever way the corners run. A zero
        // counts for neither side, so a point on the border is inside.
        if (!(positive && negative)) return true;
    }
    if (radius <= 0 || n == 0) return false;
    const double r2 = radius * radius;
    if (n == 1) return SegmentDistance2(p, corners[0], corners[0]) <= r2;
    for (std::size_t i = 0; i < n; ++i) {
        if (SegmentDistance2(p, corners[i], corners[(i + 1) % n]) <= r2) return true;
    }
    return false;
}

Shape Box(double x0, double y0, double x1, double y1, double radius) {
    const double r = radius;
    // The corners move in by r because the radius grows them out again: Box(2, 2, 14, 14, 3)
    // stores corners at 5 and 11, and reaches 2 and 14.
    return Shape{{{x0 + r, y0 + r}, {x1 - r, y0 + r}, {x1 - r, y1 - r}, {x0 + r, y1 - r}}, r};
}

Image Render(int size, const std::vector<Layer>& layers) {
    // Bounds around each shape spare most of the exact tests.
    struct Bounded {
        const Shape* shape;
        double x0, y0, x1, y1;
    };
    std::vector<std::vector<Bounded>> bounded;
    for (const Layer& layer : layers) {
        auto& list = bounded.emplace_back();
        for (const Shape& shape : layer.shapes) {
            // Starts inverted, so a shape without corners rejects every sample.
            Bounded b{&shape, 1e9, 1e9, -1e9, -1e9};
            for (Point c : shape.corners) {
                b.x0 = std::min(b.x0, c.x - shape.radius), b.x1 = std::max(b.x1, c.x + shape.radius);
                b.y0 = std::min(b.y0, c.y - shape.radius), b.y1 = std::max(b.y1, c.y + shape.radius);
            }
            list.push_back(b);
        }
    }
    auto topmost = [&](Point p) -> const Layer* {
        for (std::size_t i = layers.size(); i-- > 0;) {
            for (const Bounded& b : bounded[i]) {
                if (p.x < b.x0 || p.x > b.x1 || p.y < b.y0 || p.y > b.y1) continue;
                if (b.shape->Contains(p)) return &layers[i];
            }
        }
        return nullptr;
    };

    Image image(size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            unsigned covered = 0, r = 0, g = 0, b = 0;
            for (int sy = 0; sy < kGrid; ++sy) {
                for (int sx = 0; sx < kGrid; ++sx) {
                    const Layer* top = topmost(Point{x + (sx + 0.5) / kGrid, y + (sy + 0.5) / kGrid});
                    if (top == nullptr) continue;
                    ++covered;
                    r += top->colour.r;
                    g += top->colour.g;
                    b += top->colour.b;
                }
            }
            // Leaves the pixel transparent black and keeps the divisions below from dividing by
            // zero.
            if (covered == 0) continue;
            const unsigned all = kGrid * kGrid;
            Rgba& px = image.At(x, y);
            // Colour is averaged over covered samples only, and coverage goes to alpha alone. With
            // 64 of 256 samples at red 200, r stays 200 and a becomes (64 * 255 + 128) / 256 = 64.
            px.r = static_cast<std::uint8_t>((r + covered / 2) / covered);
            px.g = static_cast<std::uint8_t>((g + covered / 2) / covered);
            px.b = static_cast<std::uint8_t>((b + covered / 2) / covered);
            px.a = static_cast<std::uint8_t>((covered * 255 + all / 2) / all);
        }
    }
    return image;
}

}  // namespace kvl::icons
