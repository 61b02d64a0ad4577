#include "IconFormat.h"

namespace kvl::test {
namespace {

constexpr std::size_t kDirHeader = 6;

std::size_t RowBytes(int width, int bits) {
    return (static_cast<std::size_t>(width) * bits + 31) / 32 * 4;
}

std::vector<IconEntry> ParseDirectory(const Bytes& b, std::size_t entrySize) {
    Require(U16(b, 0) == 0, "icon directory: reserved word is not 0");
    Require(U16(b, 2) == 1, "icon directory: type is not 1 (icon)");
    const unsigned count = U16(b, 4);
    std::vector<IconEntry> entries;
    for (unsigned i = 0; i < count; ++i) {
        const std::size_t at = kDirHeader + i * entrySize;
        IconEntry e;
        e.width = U8(b, at) == 0 ? 256 : U8(b, at);
        e.height = U8(b, at + 1) == 0 ? 256 : U8(b, at + 1);
        e.colourCount = U8(b, at + 2);
        Require(U8(b, at + 3) == 0, "icon directory entry: reserved byte is not 0");
        e.planes = U16(b, at + 4);
        e.bitCount = U16(b, at + 6);
        e.bytes = U32(b, at + 8);
        if (entrySize == 16) {
            e.offset = U32(b, at + 12);
        } else {
            e.id = U16(b, at + 12);
        }
        entries.push_back(e);
    }
    return entries;
}

}  // namespace

IconFile ParseIconFile(const Bytes& file) {
    IconFile icon;
    icon.entries = ParseDirectory(file, 16);
    const std::size_t directoryEnd = kDirHeader + 16 * icon.entries.size();
    for (const IconEntry& e : icon.entries) {
        Require(e.offset >= directoryEnd, "icon image overlaps the directory");
        icon.images.push_back(Slice(file, e.offset, e.bytes, "icon image"));
    }
    for (std::size_t i = 0; i < icon.entries.size(); ++i) {
        for (std::size_t j = i + 1; j < icon.entries.size(); ++j) {
            const IconEntry &a = icon.entries[i], &b = icon.entries[j];
            Require(a.offset + a.bytes <= b.offset || b.offset + b.bytes <= a.offset, "icon images overlap");
        }
    }
    return icon;
}

std::vector<IconEntry> ParseIconGroup(const Bytes& group) {
    std::vector<IconEntry> entries = ParseDirectory(group, 14);
    Require(group.size() == kDirHeader + 14 * entries.size(),
            "icon group resource has trailing or missing bytes");
    return entries;
}

Dib ParseDib(const Bytes& b) {
    Require(U32(b, 0) == 40, "image header is not a BITMAPINFOHEADER");
    Dib dib;
    dib.width = static_cast<int>(U32(b, 4));
    const int doubled = static_cast<int>(U32(b, 8));
    Require(doubled == 2 * dib.width, "image height is not twice its width (XOR and AND bitmaps)");
    dib.height = doubled / 2;
    Require(U16(b, 12) == 1, "image planes is not 1");
    dib.bitCount = U16(b, 14);
    Require(dib.bitCount == 4 || dib.bitCount == 8 || dib.bitCount == 32, "unexpected image depth");
    Require(U32(b, 16) == 0, "image is compressed");
    const std::uint32_t used = U32(b, 32);
    std::size_t colours = dib.bitCount <= 8 ? (used != 0 ? used : (std::size_t{1} << dib.bitCount)) : 0;

    std::size_t at = 40;
    for (std::size_t i = 0; i < colours; ++i, at += 4) {
        dib.palette.push_back(U32(b, at) & 0xFFFFFF);
    }
    const std::size_t xorRow = RowBytes(dib.width, dib.bitCount), andRow = RowBytes(dib.width, 1);
    const std::size_t xorAt = at, andAt = xorAt + xorRow * dib.height;
    dib.expectedBytes = andAt + andRow * dib.height;
    RequireRange(b, xorAt, dib.expectedBytes - xorAt, "image bitmaps");

    dib.rows.assign(dib.height, std::vector<Pixel>(dib.width));
    for (int y = 0; y < dib.height; ++y) {
        const std::size_t stored = static_cast<std::size_t>(dib.height - 1 - y);  // bottom-up
        const std::size_t row = xorAt + stored * xorRow;
        for (int x = 0; x < dib.width; ++x) {
            Pixel& p = dib.rows[y][x];
            p.masked = (b[andAt + stored * andRow + x / 8] & (0x80 >> (x % 8))) != 0;
            if (dib.bitCount == 32) {
                p.b = b[row + 4 * x], p.g = b[row + 4 * x + 1], p.r = b[row + 4 * x + 2],
                p.a = b[row + 4 * x + 3];
                continue;
            }
            const unsigned index =
                dib.bitCount == 8 ? b[row + x] : (x % 2 == 0 ? b[row + x / 2] >> 4 : b[row + x / 2] & 15);
            Require(index < dib.palette.size(), "pixel refers past the palette");
            const std::uint32_t c = dib.palette[index];
            p.r = static_cast<std::uint8_t>(c >> 16), p.g = static_cast<std::uint8_t>(c >> 8);
            p.b = static_cast<std::uint8_t>(c);
            p.a = p.masked ? 0 : 255;
        }
    }
    return dib;
}

}  // namespace kvl::test
