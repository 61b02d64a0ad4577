#include "Pictures.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>
#include <utility>

namespace kvl::icons {

const IconDefinition kIcons[4] = {
    {Picture::Program, "program.ico"},
    {Picture::App, "app.ico"},
    {Picture::Low, "low.ico"},
    {Picture::High, "high.ico"},
};

const ImageFormat kFormats[9] = {
    {32, 4}, {16, 4}, {48, 8}, {32, 8}, {16, 8}, {64, 32, true}, {48, 32, true}, {32, 32}, {16, 32},
};

namespace {

// The strong, slightly dark red and green keep their contrast against both
// light and dark taskbars; the darker rim of each separates it from a light one.
constexpr Rgb kRed{226, 36, 36}, kRedEdge{112, 8, 8};
constexpr Rgb kGreen{30, 176, 52}, kGreenEdge{6, 84, 20};
// The pins are mid grey so that they show on white as well as on black.
constexpr Rgb kChipEdge{36, 38, 42}, kChipBody{100, 104, 110}, kChipDie{166, 170, 176}, kPin{132, 135, 140};

struct Frame {
    double x0, y0, x1, y1;
    double Width() const { return x1 - x0; }
    double Height() const { return y1 - y0; }
};

// Horizontal and vertical edges land on pixel boundaries, so that they stay
// sharp at every size; only the slanted edges are anti-aliased.
double Snap(double v) {
    return std::floor(v + 0.5);
}

Frame Centred(int size, double width, double y0, double y1) {
    const double x0 = Snap((size - Snap(width)) / 2);
    return Frame{x0, Snap(y0), x0 + Snap(width), Snap(y1)};
}

struct Style {
    double edge;      // rim of the arrows and triangles; 0 at the smallest size to keep them large
    double chipEdge;  // outline of the chip's body
    double pinLength;
    bool pinsAllRound;  // false keeps the pins to the left and right, away from the arrows
    bool die;           // the lighter square of the silicon
    bool mark;          // the pin-1 dot on the die
};

Style StyleFor(int size) {
    if (size >= 64) return {2, 2, 5, true, true, true};
    if (size >= 48) return {1.5, 1.5, 4, true, true, true};
    if (size >= 32) return {1, 1, 3, true, true, false};
    return {0, 1, 2, false, false, false};
}

// Pins and the gaps between them share a width and sit centred on the side.
// When the space left over is odd, the middle gap takes the extra pixel so
// that the chip stays symmetric; an odd count has no middle gap and gives way
// to the next even one.
std::vector<std::pair<double, double>> PinSpans(double from, double to) {
    const int length = static_cast<int>(to - from);
    int n = std::clamp(length / 5, 2, 4);
    const int width = std::max(1, static_cast<int>(Snap(length / (2.0 * n + 1))));
    if (n % 2 == 1 && (length - (2 * n - 1) * width) % 2 != 0) {
        n = (2 * n + 1) * width + 2 * width <= length ? n + 1 : n - 1;
    }
    const int used = (2 * n - 1) * width;
    const int middleExtra = (length - used) % 2;
    double at = from + (length - used - middleExtra) / 2;
    std::vector<std::pair<double, double>> spans;
    for (int i = 0; i < n; ++i) {
        spans.push_back({at, at + width});
        at += 2 * width + (i + 1 == n / 2 ? middleExtra : 0);
    }
    return spans;
}

void AddChip(std::vector<Layer>& layers, Frame f, const Style& s) {
    const double p = s.pinLength;
    const Frame body{f.x0 + p, s.pinsAllRound ? f.y0 + p : f.y0, f.x1 - p, s.pinsAllRound ? f.y1 - p : f.y1};

    // The pins start under the body so that no gap opens at its rounded corners.
    Layer pins{kPin, {}};
    for (auto [a0, a1] : PinSpans(body.y0, body.y1)) {
        pins.shapes.push_back(Box(f.x0, a0, body.x0 + p, a1));
        pins.shapes.push_back(Box(body.x1 - p, a0, f.x1, a1));
    }
    if (s.pinsAllRound) {
        for (auto [a0, a1] : PinSpans(body.x0, body.x1)) {
            pins.shapes.push_back(Box(a0, f.y0, a1, body.y0 + p));
            pins.shapes.push_back(Box(a0, body.y1 - p, a1, f.y1));
        }
    }
    const double round = Snap(body.Width() / 8);
    layers.push_back(pins);
    layers.push_back({kChipEdge, {Box(body.x0, body.y0, body.x1, body.y1, round)}});
    const double e = s.chipEdge;
    layers.push_back(
        {kChipBody, {Box(body.x0 + e, body.y0 + e, body.x1 - e, body.y1 - e, std::max(0.0, round - e))}});
    if (s.die) {
        const double inset = Snap(body.Width() / 4);
        const Frame die{body.x0 + inset, body.y0 + inset, body.x1 - inset, body.y1 - inset};
        layers.push_back({kChipDie, {Box(die.x0, die.y0, die.x1, die.y1, die.Width() / 10)}});
        if (s.mark) {
            const double r = std::max(1.25, die.Width() / 9);
            layers.push_back({kChipEdge, {Shape{{{die.x0 + 2 * r, die.y0 + 2 * r}}, r}}});
        }
    }
}

// The rim grows the core shapes by the edge width, so the core is the frame
// shrunk by it and the rim stays within the frame.
void AddOutlined(std::vector<Layer>& layers, const std::vector<Shape>& core, double edge, Rgb fill, Rgb rim) {
    if (edge > 0) {
        Layer outline{rim, core};
        for (Shape& shape : outline.shapes) shape.radius += edge;
        layers.push_back(outline);
    }
    layers.push_back({fill, core});
}

void AddTriangle(std::vector<Layer>& layers, Frame f, bool up, double edge, Rgb fill, Rgb rim) {
    const double tip = up ? f.y0 + edge : f.y1 - edge, base = up ? f.y1 - edge : f.y0 + edge;
    const double cx = (f.x0 + f.x1) / 2;
    AddOutlined(layers, {Shape{{{cx, tip}, {f.x1 - edge, base}, {f.x0 + edge, base}}, 0}}, edge, fill, rim);
}

// An arrow: a head across the whole frame over a shaft of the given width.
void AddArrow(std::vector<Layer>& layers, Frame f, bool up, double headHeight, double shaftWidth, double edge,
              Rgb fill, Rgb rim) {
    const double cx = (f.x0 + f.x1) / 2;
    const double tip = up ? f.y0 + edge : f.y1 - edge;
    const double neck = up ? f.y0 + headHeight - edge : f.y1 - headHeight + edge;
    const double tail = up ? f.y1 - edge : f.y0 + edge;
    const double half = shaftWidth / 2 - edge;
    // The shaft reaches a little into the head so that the two cores overlap.
    const double join = up ? neck - 0.5 : neck + 0.5;
    const Shape head{{{cx, tip}, {f.x1 - edge, neck}, {f.x0 + edge, neck}}, 0};
    const Shape shaft = Box(cx - half, std::min(join, tail), cx + half, std::max(join, tail));
    AddOutlined(layers, {head, shaft}, edge, fill, rim);
}

// A chip between two triangles: the application icon, and with smaller
// triangles the program file icon.
void AddChipBetween(std::vector<Layer>& layers, int size, const Style& style, double triHeight,
                    double triWidth, double chipWidth) {
    const double S = size;
    const double gap = size < 32 ? 0 : S / 32;
    AddTriangle(layers, Centred(size, triWidth, 0, triHeight), true, style.edge, kRed, kRedEdge);
    AddChip(layers, Centred(size, chipWidth, triHeight + gap, S - triHeight - gap), style);
    AddTriangle(layers, Centred(size, triWidth, S - triHeight, S), false, style.edge, kGreen, kGreenEdge);
}

}  // namespace

Image Draw(Picture picture, int size) {
    const double S = size;
    const Style style = StyleFor(size);
    const bool small = size < 32;
    std::vector<Layer> layers;
    // At 16 pixels the layouts are counted out on the pixel grid: the arrows
    // take at least half the height, the chip keeps its pins to the sides.
    switch (picture) {
        case Picture::App:
            if (small) {
                AddChipBetween(layers, size, style, 5, 12, 12);
            } else {
                AddChipBetween(layers, size, style, Snap(S * 0.25), S * 0.6, S - 2 * Snap(S * 0.25) - S / 16);
            }
            break;
        case Picture::Program:
            if (small) {
                AddChipBetween(layers, size, style, 4, 8, 12);
            } else {
                AddChipBetween(layers, size, style, Snap(S * 0.19), S * 0.4, S - 2 * Snap(S * 0.19) - S / 16);
            }
            break;
        case Picture::High:
        case Picture::Low: {
            const bool up = picture == Picture::High;
            const double arrow = small ? 8 : Snap(S * 0.46), gap = small ? 1 : S / 32, chip = S - arrow - gap;
            const double arrowWidth = small ? 14 : S * 0.75;
            const Frame a =
                up ? Centred(size, arrowWidth, 0, arrow) : Centred(size, arrowWidth, S - arrow, S);
            const double chipWidth = small ? 12 : chip;
            const Frame c = up ? Centred(size, chipWidth, S - chip, S) : Centred(size, chipWidth, 0, chip);
            AddChip(layers, c, style);
            AddArrow(layers, a, up, Snap(a.Height() * (small ? 0.625 : 0.55)), Snap(a.Width() * 0.42),
                     style.edge, up ? kRed : kGreen, up ? kRedEdge : kGreenEdge);
            break;
        }
    }
    return Render(size, layers);
}

std::vector<IconImage> BuildIcon(Picture picture) {
    std::map<int, Image> drawn;  // every depth of one size encodes the same picture
    std::vector<IconImage> images;
    for (const ImageFormat& format : kFormats) {
        auto it = drawn.find(format.size);
        if (it == drawn.end()) it = drawn.emplace(format.size, Draw(picture, format.size)).first;
        if (format.png && format.bitsPerPixel != 32) throw std::invalid_argument("a PNG image holds 32 bits");
        images.push_back(
            {format.size, format.bitsPerPixel,
             format.png ? EncodePngImage(it->second) : EncodeDib(it->second, format.bitsPerPixel)});
    }
    return images;
}

}  // namespace kvl::icons
