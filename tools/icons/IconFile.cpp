/*
 * Turns a drawn picture into the stored form of one icon image, a DIB or a PNG, joins such images
 * into an icon file, and reads either form back into pixels. Encoding a DIB settles the palette
 * first, since the pixels are stored as positions in it, then writes header, palette, colour rows
 * and mask rows in that order. The decoder finds each part by offsets worked out from the header,
 * so both sides must agree on row padding and palette length. The functions share only constants,
 * and failures are reported by exceptions.
 */
#include "IconFile.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <stdexcept>

#include "Png.h"

namespace kvl::icons {

// 4-bit images store positions in this table, and EncodeDib writes the table out as their palette.
// Black has to stay at entry 0, the index that masked pixels get.
const Rgb kStandard16[16] = {
    {0, 0, 0},     {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128}, {128, 0, 128},
    {0, 128, 128}, {128, 128, 128}, {192, 192, 192}, {255, 0, 0},     {0, 255, 0}, {255, 255, 0},
    {0, 0, 255},   {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
};

namespace {

// Below half coverage a pixel of a masked (4 or 8 bit) image is left out.
constexpr std::uint8_t kMaskThreshold = 128;

// Low byte first, as the icon format wants it: 0x1234 goes out as 34 12. Bits above the sixteenth
// are dropped.
void Put16(Bytes& out, unsigned v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(Bytes& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// The header fields of a DIB are read through here, so a header that ends early throws instead of
// reading past the buffer.
unsigned Get16(const Bytes& in, std::size_t at) {
    if (at + 2 > in.size()) throw std::runtime_error("DIB cut short");
    return in[at] | (in[at + 1] << 8);
}

std::uint32_t Get32(const Bytes& in, std::size_t at) {
    return Get16(in, at) | (Get16(in, at + 2) << 16);
}

// Rows of a DIB, XOR and AND alike, are padded to whole 32-bit words.
std::size_t RowBytes(int width, int bits) {
    // A 48 pixel mask row has 48 bits: (48 + 31) / 32 is 2 words, so 8 bytes.
    return (static_cast<std::size_t>(width) * bits + 31) / 32 * 4;
}

// Weighted so that the eye's greater sensitivity to green decides close calls.
long Distance(Rgb a, Rgb b) {
    const long dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    // Left squared, as only the order of distances matters. The largest value, 9 * 255 * 255 =
    // 585225, fits a 32-bit long.
    return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
}

// Returns the index of the closest entry; the palette must not be empty. On a tie the lowest index
// wins, so the black padding at the end of an 8-bit palette never displaces entry 0.
int Nearest(Rgb c, const std::vector<Rgb>& palette) {
    int best = 0;
    for (int i = 1; i < static_cast<int>(palette.size()); ++i) {
        if (Distance(c, palette[i]) < Distance(c, palette[best])) best = i;
    }
    return best;
}

// A distinct colour and the number of kept pixels that have it.
struct Weighted {
    Rgb colour;
    unsigned count;
};

std::uint8_t Channel(Rgb c, int ch) {
    return ch == 0 ? c.r : (ch == 1 ? c.g : c.b);
}

// Median cut over the colours of the kept pixels: the box whose widest channel
// spans the most, weighted by how many pixels it holds, is split at its median
// until there are as many boxes as palette entries.
std::vector<Rgb> MedianCut(std::vector<Weighted> colours, std::size_t entries) {
    std::vector<Rgb> palette;
    // With few enough colours each gets its own entry and nothing is averaged.
    if (colours.size() <= entries) {
        for (const Weighted& w : colours) palette.push_back(w.colour);
        return palette;
    }
    // A box is the half-open range [begin, end) of colours. Sorting inside one box moves no colour
    // of another, so the other ranges stay valid.
    struct Range {
        std::size_t begin, end;
    };
    // Returns the largest spread of the three channels and reports which channel has it. Starting
    // at -1 makes sure a channel is set even when the spread is 0; on a tie the earlier channel
    // stays.
    auto widest = [&](Range r, int& channel) {
        int span = -1;
        for (int ch = 0; ch < 3; ++ch) {
            int lo = 255, hi = 0;
            for (std::size_t i = r.begin; i < r.end; ++i) {
                lo = std::min<int>(lo, Channel(colours[i].colour, ch));
                hi = std::max<int>(hi, Channel(colours[i].colour, ch));
            }
            if (hi - lo > span) span = hi - lo, channel = ch;
        }
        return span;
    };
    auto weight = [&](Range r) {
        unsigned long n = 0;
        for (std::size_t i = r.begin; i < r.end; ++i) n += colours[i].count;
        return n;
    };
    std::vector<Range> boxes{{0, colours.size()}};
    while (boxes.size() < entries) {
        // An index one past the last box means that none has been picked yet.
        std::size_t pick = boxes.size();
        unsigned long bestScore = 0;
        int pickChannel = 0;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            // A box of one colour cannot be split.
            if (boxes[i].end - boxes[i].begin < 2) continue;
            int channel = 0;
            const unsigned long score =
                static_cast<unsigned long>(widest(boxes[i], channel)) * weight(boxes[i]);
            if (pick == boxes.size() || score > bestScore) pick = i, bestScore = score, pickChannel = channel;
        }
        if (pick == boxes.size()) break;
        Range r = boxes[pick];
        std::stable_sort(colours.begin() + r.begin, colours.begin() + r.end,
                         [&](const Weighted& a, const Weighted& b) {
                             return Channel(a.colour, pickChannel) < Channel(b.colour, pickChannel);
                         });
        // The cut falls where half the pixels, not half the colours, are passed. Counts 1, 1, 6
        // give half = 4 and split into {1, 1} and {6}.
        const unsigned long half = weight(r) / 2;
        unsigned long seen = 0;
        std::size_t cut = r.begin;
        while (cut < r.end - 1 && seen + colours[cut].count <= half) seen += colours[cut++].count;
        // When the first colour alone outweighs half, as in counts 6, 1, 1, it gets a box to
        // itself. Without this step the left box would be empty and its average would divide by
        // zero.
        if (cut == r.begin) ++cut;
        boxes[pick] = {r.begin, cut};
        boxes.push_back({cut, r.end});
    }
    for (const Range& r : boxes) {
        // Each box becomes the average of its pixels, and n / 2 rounds to the nearest value: a red
        // of 10 once and 12 three times gives (46 + 2) / 4 = 12.
        unsigned long n = 0, sr = 0, sg = 0, sb = 0;
        for (std::size_t i = r.begin; i < r.end; ++i) {
            const Weighted& w = colours[i];
            n += w.count, sr += w.colour.r * w.count, sg += w.colour.g * w.count, sb += w.colour.b * w.count;
        }
        palette.push_back({static_cast<std::uint8_t>((sr + n / 2) / n),
                           static_cast<std::uint8_t>((sg + n / 2) / n),
                           static_cast<std::uint8_t>((sb + n / 2) / n)});
    }
    std::sort(palette.begin(), palette.end());
    return palette;
}

// Entry 0 stays black: masked pixels point at it, so that the AND-XOR drawing
// of old displays leaves the screen under them untouched.
std::vector<Rgb> Palette256(const Image& image) {
    // Only kept pixels are counted, so colours hidden by the mask use up no palette entries. The
    // map hands the colours on in sorted order, whatever their order in the image.
    std::map<Rgb, unsigned> histogram;
    for (int y = 0; y < image.Size(); ++y) {
        for (int x = 0; x < image.Size(); ++x) {
            const Rgba& p = image.At(x, y);
            if (p.a >= kMaskThreshold) ++histogram[Rgb{p.r, p.g, p.b}];
        }
    }
    std::vector<Weighted> colours;
    for (const auto& [colour, count] : histogram) colours.push_back({colour, count});
    std::vector<Rgb> palette{Rgb{}};
    // 255 and not 256, because entry 0 is already taken.
    for (Rgb c : MedianCut(colours, 255)) palette.push_back(c);
    // The header announces a full palette, and DecodeDib looks for the pixels behind 256 entries,
    // so a short palette has to be filled up.
    palette.resize(256);
    return palette;
}

}  // namespace

Bytes EncodeDib(const Image& image, int bitsPerPixel) {
    const int size = image.Size();
    // Stays empty at 32 bits, where the pixels follow the header directly.
    std::vector<Rgb> palette;
    if (bitsPerPixel == 4) palette.assign(std::begin(kStandard16), std::end(kStandard16));
    if (bitsPerPixel == 8) palette = Palette256(image);
    if (bitsPerPixel != 4 && bitsPerPixel != 8 && bitsPerPixel != 32)
        throw std::invalid_argument("unsupported icon depth");

    const std::size_t xorRow = RowBytes(size, bitsPerPixel), andRow = RowBytes(size, 1);
    Bytes out;
    // The header's own length, which DecodeDib also uses as the position of the palette.
    Put32(out, 40);
    Put32(out, static_cast<std::uint32_t>(size));
    Put32(out, static_cast<std::uint32_t>(size * 2));  // XOR and AND bitmaps stacked
    Put16(out, 1);
    Put16(out, static_cast<unsigned>(bitsPerPixel));
    Put32(out, 0);  // BI_RGB
    // Both bitmaps count: 16 pixels at 4 bits make (8 + 4) * 16 = 192 bytes.
    Put32(out, static_cast<std::uint32_t>((xorRow + andRow) * size));
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 0);  // a full palette of 2^bits entries
    Put32(out, 0);
    for (Rgb c : palette) {
        out.push_back(c.b);
        out.push_back(c.g);
        out.push_back(c.r);
        out.push_back(0);
    }

    // Both passes below ask this one test, so the pixels given index 0 are exactly those whose
    // mask bit is set. At 32 bits the alpha carries partial coverage, and only fully transparent
    // pixels are masked.
    auto masked = [&](const Rgba& p) { return bitsPerPixel == 32 ? p.a == 0 : p.a < kMaskThreshold; };
    for (int y = size - 1; y >= 0; --y) {  // bottom-up
        Bytes row(xorRow, 0);
        for (int x = 0; x < size; ++x) {
            const Rgba& p = image.At(x, y);
            if (bitsPerPixel == 32) {
                // The row starts as zeros, so a transparent pixel is stored as black whatever
                // colour it carries.
                if (p.a == 0) continue;
                row[x * 4 + 0] = p.b, row[x * 4 + 1] = p.g, row[x * 4 + 2] = p.r, row[x * 4 + 3] = p.a;
                continue;
            }
            const int index = masked(p) ? 0 : Nearest(Rgb{p.r, p.g, p.b}, palette);
            if (bitsPerPixel == 8) {
                row[x] = static_cast<std::uint8_t>(index);
            } else {
                // Two pixels share a byte, the left one in the high half: indexes 9 and 12 give
                // 0x9C.
                row[x / 2] |= static_cast<std::uint8_t>(x % 2 == 0 ? index << 4 : index);
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    for (int y = size - 1; y >= 0; --y) {
        Bytes row(andRow, 0);
        for (int x = 0; x < size; ++x) {
            // The leftmost pixel is the highest bit: x = 10 sets 0x20 in the second byte.
            if (masked(image.At(x, y))) row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

// Unlike the DIB, rows run from the top down and the bytes are in red, green, blue, alpha order.
Bytes EncodePngImage(const Image& image) {
    const int size = image.Size();
    Bytes rgba(static_cast<std::size_t>(size) * size * 4, 0);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const Rgba& p = image.At(x, y);
            if (p.a == 0) continue;  // black, as the 32-bit DIB keeps what its mask hides
            std::uint8_t* out = &rgba[(static_cast<std::size_t>(y) * size + x) * 4];
            out[0] = p.r, out[1] = p.g, out[2] = p.b, out[3] = p.a;
        }
    }
    return EncodePng(size, size, 4, rgba);
}

Bytes EncodeIconFile(const std::vector<IconImage>& images) {
    Bytes out;
    Put16(out, 0);
    Put16(out, 1);  // icon, not cursor
    Put16(out, static_cast<unsigned>(images.size()));
    // Offsets count from the start of the file, past 6 bytes of directory and 16 per entry: with
    // nine images the first lies at 150.
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
    for (const IconImage& image : images) {
        // The field is one byte wide, and 0 stands for 256 pixels.
        out.push_back(static_cast<std::uint8_t>(image.size >= 256 ? 0 : image.size));
        out.push_back(static_cast<std::uint8_t>(image.size >= 256 ? 0 : image.size));
        // The number of colours, 16 at 4 bits. The 256 of an 8-bit image does not fit the byte and
        // is written as 0.
        out.push_back(static_cast<std::uint8_t>(image.bitsPerPixel < 8 ? 1 << image.bitsPerPixel : 0));
        out.push_back(0);
        Put16(out, 1);
        Put16(out, static_cast<unsigned>(image.bitsPerPixel));
        Put32(out, static_cast<std::uint32_t>(image.data.size()));
        Put32(out, offset);
        offset += static_cast<std::uint32_t>(image.data.size());
    }
    // Must keep the order of the entries and add no padding, or the offsets written above would
    // point to the wrong bytes.
    for (const IconImage& image : images) out.insert(out.end(), image.data.begin(), image.data.end());
    return out;
}

namespace {

Image DecodePngImage(const Bytes& png) {
    const PngPixels decoded = DecodePng(png);
    if (decoded.channels != 4 || decoded.width != decoded.height)
        throw std::runtime_error("icon PNG is not a square RGBA image");
    Image image(decoded.width);
    for (int y = 0; y < image.Size(); ++y) {
        for (int x = 0; x < image.Size(); ++x) {
            const std::uint8_t* p = &decoded.pixels[(static_cast<std::size_t>(y) * image.Size() + x) * 4];
            image.At(x, y) = Rgba{p[0], p[1], p[2], p[3]};
        }
    }
    return image;
}

Image DecodeDib(const Bytes& dib) {
    // Taken from the width, as the stored height is doubled.
    const int size = static_cast<int>(Get32(dib, 4));
    const int bits = static_cast<int>(Get16(dib, 14));
    const std::size_t paletteAt = Get32(dib, 0);
    const std::size_t colours = bits <= 8 ? (std::size_t{1} << bits) : 0;
    const std::size_t xorAt = paletteAt + 4 * colours;
    const std::size_t xorRow = RowBytes(size, bits), andRow = RowBytes(size, 1);
    // For 16 pixels at 8 bits the pixels start at 40 + 1024 = 1064 and the mask at 1064 + 256 =
    // 1320.
    const std::size_t andAt = xorAt + xorRow * size;
    if (andAt + andRow * size > dib.size()) throw std::runtime_error("DIB cut short");
    Image image(size);
    for (int y = 0; y < size; ++y) {
        // Rows are stored bottom-up, so the top row of the picture is the last one.
        const std::size_t row = static_cast<std::size_t>(size - 1 - y);
        for (int x = 0; x < size; ++x) {
            if (dib[andAt + row * andRow + x / 8] & (0x80 >> (x % 8))) continue;
            const std::uint8_t* px = &dib[xorAt + row * xorRow];
            Rgba& out = image.At(x, y);
            if (bits == 32) {
                out = Rgba{px[x * 4 + 2], px[x * 4 + 1], px[x * 4 + 0], px[x * 4 + 3]};
                continue;
            }
            const unsigned index = bits == 8 ? px[x] : (x % 2 == 0 ? px[x / 2] >> 4 : px[x / 2] & 15);
            const std::uint8_t* c = &dib[paletteAt + 4 * index];
            // Palette entries are stored blue first. A kept pixel comes back opaque, since these
            // depths store no partial alpha.
            out = Rgba{c[2], c[1], c[0], 255};
        }
    }
    return image;
}

}  // namespace

Image DecodeIconImage(const Bytes& data) {
    static const std::uint8_t kPngStart[4] = {0x89, 'P', 'N', 'G'};
    // A DIB starts with its header length, 40 as EncodeDib writes it, so its first byte differs
    // from a PNG's. The size test must come first, because std::equal would read four bytes
    // regardless.
    if (data.size() >= 4 && std::equal(std::begin(kPngStart), std::end(kPngStart), data.begin()))
        return DecodePngImage(data);
    return DecodeDib(data);
}

}  // namespace kvl::icons
