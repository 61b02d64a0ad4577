// Flat-coloured vector shapes painted into a small RGBA image. Every pixel is
// sampled on a fine grid and takes the colour of the topmost shape at each
// sample, so shapes that share an edge (an outline and the fill inside it)
// blend exactly instead of leaving a seam of background between them.
#pragma once

#include <compare>
#include <cstdint>
#include <vector>

namespace kvl::icons {

struct Point {
    double x = 0, y = 0;
};

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;

    auto operator<=>(const Rgb&) const = default;
};

// Straight (not premultiplied) colour, as the icon format stores it.
struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
};

// A convex polygon grown by a disc of the given radius: one corner makes a
// circle, two a capsule, four a rectangle with round corners. The corners may
// run either way round.
struct Shape {
    std::vector<Point> corners;
    double radius = 0;

    bool Contains(Point p) const;
};

// The axis-aligned box [x0, x1] x [y0, y1] with corners rounded by radius; the
// rounding stays inside the box.
Shape Box(double x0, double y0, double x1, double y1, double radius = 0);

// One colour over the union of its shapes. Later layers paint over earlier ones.
struct Layer {
    Rgb colour;
    std::vector<Shape> shapes;
};

class Image {
public:
    Image() = default;
    explicit Image(int size) : size_(size), pixels_(static_cast<std::size_t>(size) * size) {}

    int Size() const { return size_; }
    Rgba& At(int x, int y) { return pixels_[static_cast<std::size_t>(y) * size_ + x]; }
    const Rgba& At(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * size_ + x]; }

private:
    int size_ = 0;
    std::vector<Rgba> pixels_;
};

// Paints the layers into a square image; coordinates are in pixels with the
// origin at the top left corner of the top left pixel.
Image Render(int size, const std::vector<Layer>& layers);

}  // namespace kvl::icons
