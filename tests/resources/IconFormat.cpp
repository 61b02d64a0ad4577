/*
 * Turns icon data into directory entries and decoded pixels, throwing through Require when a
 * structure breaks the rules. Icon files and icon group resources share one directory parser,
 * which differs only in the entry size; a file's images are then cut out by offset, while a group
 * leaves just the IDs of images stored elsewhere. ParseIconImage takes one such image and chooses
 * the PNG or the DIB decoder by its first bytes. Both decoders give rows from the top down and
 * report in expectedBytes where the image ends, which callers compare with the size they were
 * given.
 */
#include "IconFormat.h"

#include <zlib.h>

#include <algorithm>
#include <string>

namespace kvl::test {
namespace {

// Three 16-bit words: reserved, type and entry count.
constexpr std::size_t kDirHeader = 6;

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// PNG stores its numbers big-endian.
std::uint32_t Big32(const Bytes& b, std::size_t at) {
    RequireRange(b, at, 4, "a PNG number");
    return static_cast<std::uint32_t>(b[at]) << 24 | static_cast<std::uint32_t>(b[at + 1]) << 16 |
           static_cast<std::uint32_t>(b[at + 2]) << 8 | b[at + 3];
}

// The zlib stream of the IDAT chunks, inflated to exactly `size` bytes: a
// stream that ends early, runs on, or fails its Adler-32 checksum is refused.
Bytes Inflate(const Bytes& packed, std::size_t size) {
    Bytes out(size + 1);  // one byte more shows a stream that runs on
    z_stream z{};
    // The zeroed z_stream selects zlib's default allocators and must be set up before inflateInit.
    Require(inflateInit(&z) == Z_OK, "zlib cannot start inflating");
    z.next_in = const_cast<Bytef*>(packed.data());
    z.avail_in = static_cast<uInt>(packed.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    // Z_FINISH does the whole job in one call, since all input and enough output room are there. A
    // truncated or damaged stream gives another status than Z_STREAM_END.
    const int status = inflate(&z, Z_FINISH);
    const std::size_t produced = out.size() - z.avail_out;
    const bool consumedAll = z.avail_in == 0;
    // Comes before the checks below, because Require throws and would leave zlib's state
    // allocated.
    inflateEnd(&z);
    Require(status == Z_STREAM_END, "PNG pixel data is not a complete, intact zlib stream");
    Require(consumedAll, "PNG pixel data goes on after its zlib stream");
    Require(produced == size,
            "PNG pixel data inflates to " + std::to_string(produced) + " bytes, not " + std::to_string(size));
    out.resize(size);
    return out;
}

// DIB rows are padded to a multiple of 4 bytes. A mask row 48 pixels wide has 48 bits: (48 + 31) /
// 32 * 4 = 8 bytes, of which 6 are used.
std::size_t RowBytes(int width, int bits) {
    return (static_cast<std::size_t>(width) * bits + 31) / 32 * 4;
}

// Entries are 16 bytes in a file and 14 in a group resource. They agree up to byte 12, where a
// file has a 32-bit offset and a group a 16-bit image ID. A count larger than the data holds is
// caught by the bounds check of the reads.
std::vector<IconEntry> ParseDirectory(const Bytes& b, std::size_t entrySize) {
    Require(U16(b, 0) == 0, "icon directory: reserved word is not 0");
    Require(U16(b, 2) == 1, "icon directory: type is not 1 (icon)");
    const unsigned count = U16(b, 4);
    std::vector<IconEntry> entries;
    for (unsigned i = 0; i < count; ++i) {
        const std::size_t at = kDirHeader + i * entrySize;
        IconEntry e;
        // One byte cannot hold 256, so the format writes that size as 0.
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
    // Compares each pair once. Slice has already shown that every range lies inside the file.
    // Images that touch are allowed: one ending at 200 and another starting at 200 pass.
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
    // The size must match exactly: nine entries take 6 + 14 * 9 = 132 bytes.
    Require(group.size() == kDirHeader + 14 * entries.size(),
            "icon group resource has trailing or missing bytes");
    return entries;
}

DecodedImage ParseDib(const Bytes& b) {
    Require(U32(b, 0) == 40, "image header is not a BITMAPINFOHEADER");
    DecodedImage dib;
    dib.width = static_cast<int>(U32(b, 4));
    const int doubled = static_cast<int>(U32(b, 8));
    // The header counts the colour bitmap and the mask below it as one height, so a 32x32 icon
    // says 64. This also limits DIB icons to square ones.
    Require(doubled == 2 * dib.width, "image height is not twice its width (XOR and AND bitmaps)");
    dib.height = doubled / 2;
    Require(U16(b, 12) == 1, "image planes is not 1");
    dib.bitCount = U16(b, 14);
    Require(dib.bitCount == 4 || dib.bitCount == 8 || dib.bitCount == 32, "unexpected image depth");
    Require(U32(b, 16) == 0, "image is compressed");
    const std::uint32_t used = U32(b, 32);
    // A colour count of 0 stands for the full palette, 256 entries at 8 bits. A shorter palette is
    // accepted, but a pixel that refers past it is refused below.
    std::size_t colours = dib.bitCount <= 8 ? (used != 0 ? used : (std::size_t{1} << dib.bitCount)) : 0;

    std::size_t at = 40;
    for (std::size_t i = 0; i < colours; ++i, at += 4) {
        dib.palette.push_back(U32(b, at) & 0xFFFFFF);
    }
    const std::size_t xorRow = RowBytes(dib.width, dib.bitCount), andRow = RowBytes(dib.width, 1);
    // The layout is header, palette, colour bitmap, mask. At 16x16 and 4 bits that is 40 + 64 + 8
    // * 16 + 4 * 16 = 296 bytes. The range check that follows covers both bitmaps, so the pixel
    // loop can index b directly.
    const std::size_t xorAt = at, andAt = xorAt + xorRow * dib.height;
    dib.expectedBytes = andAt + andRow * dib.height;
    RequireRange(b, xorAt, dib.expectedBytes - xorAt, "image bitmaps");

    dib.rows.assign(dib.height, std::vector<Pixel>(dib.width));
    for (int y = 0; y < dib.height; ++y) {
        const std::size_t stored = static_cast<std::size_t>(dib.height - 1 - y);  // bottom-up
        const std::size_t row = xorAt + stored * xorRow;
        for (int x = 0; x < dib.width; ++x) {
            Pixel& p = dib.rows[y][x];
            // The leftmost pixel is the highest bit: x = 10 is bit 0x20 of byte 1.
            p.masked = (b[andAt + stored * andRow + x / 8] & (0x80 >> (x % 8))) != 0;
            if (dib.bitCount == 32) {
                p.b = b[row + 4 * x], p.g = b[row + 4 * x + 1], p.r = b[row + 4 * x + 2],
                p.a = b[row + 4 * x + 3];
                continue;
            }
            // At 4 bits two pixels share a byte, the left one in the high half: x = 5 is the low
            // half of byte 2.
            const unsigned index =
                dib.bitCount == 8 ? b[row + x] : (x % 2 == 0 ? b[row + x / 2] >> 4 : b[row + x / 2] & 15);
            Require(index < dib.palette.size(), "pixel refers past the palette");
            const std::uint32_t c = dib.palette[index];
            p.r = static_cast<std::uint8_t>(c >> 16), p.g = static_cast<std::uint8_t>(c >> 8);
            p.b = static_cast<std::uint8_t>(c);
            // Paletted pixels carry no alpha, so it is made from the mask; 32-bit pixels keep
            // their stored alpha and may disagree with the mask.
            p.a = p.masked ? 0 : 255;
        }
    }
    return dib;
}

// Walks the chunks up to IEND, collecting the IDAT data, and only then inflates and unpacks the
// rows. Data that stops before IEND makes a range check throw, so the loop cannot run past the
// end.
DecodedImage ParsePng(const Bytes& b) {
    RequireRange(b, 0, sizeof kPngSignature, "the PNG signature");
    Require(std::equal(std::begin(kPngSignature), std::end(kPngSignature), b.begin()), "not a PNG signature");
    DecodedImage png;
    png.storage = Storage::Png;
    Bytes packed;
    bool headerSeen = false, ended = false;
    for (std::size_t at = sizeof kPngSignature; !ended;) {
        const std::uint32_t length = Big32(b, at);
        // The 8 added bytes are the type and the CRC around the data. With this checked, the
        // direct indexing below stays within the image.
        RequireRange(b, at + 4, std::size_t{length} + 8, "a PNG chunk");
        const std::string type(b.begin() + at + 4, b.begin() + at + 8);
        const std::size_t data = at + 8;
        // The CRC covers the type and the data but not the length: 4 + 13 = 17 bytes for IHDR.
        const uLong crc = crc32(0, &b[at + 4], static_cast<uInt>(length + 4));
        Require(crc == Big32(b, data + length), "PNG chunk " + type + " fails its CRC");
        Require(headerSeen || type == "IHDR", "PNG does not begin with its IHDR chunk");
        if (type == "IHDR") {
            Require(!headerSeen && length == 13, "PNG IHDR chunk repeated or of the wrong size");
            headerSeen = true;
            png.width = static_cast<int>(Big32(b, data));
            png.height = static_cast<int>(Big32(b, data + 4));
            // Also rejects values that turn negative in the cast, and bounds the pixel buffer
            // requested later.
            Require(png.width > 0 && png.width <= 256 && png.height > 0 && png.height <= 256,
                    "PNG size is not one an icon can have");
            Require(b[data + 8] == 8, "PNG bit depth is not 8");
            Require(b[data + 9] == 6, "PNG colour type is not RGBA (6)");
            Require(b[data + 10] == 0 && b[data + 11] == 0, "PNG compression or filter method is not 0");
            Require(b[data + 12] == 0, "PNG is interlaced");
            png.bitCount = 32;
        } else if (type == "IDAT") {
            // The IDAT chunks are pieces of a single zlib stream that may be cut anywhere, so they
            // are joined before inflating.
            packed.insert(packed.end(), b.begin() + data, b.begin() + data + length);
        } else if (type == "IEND") {
            ended = true;
        } else {
            // A lower-case first letter marks a chunk a reader may skip.
            Require((type[0] & 0x20) != 0, "PNG has the critical chunk " + type);
        }
        at = data + length + 4;
        // Bytes after IEND are not read; they show up as a difference between expectedBytes and
        // the image's size.
        png.expectedBytes = at;
    }

    const std::size_t stride = static_cast<std::size_t>(png.width) * 4;
    // Each row has a filter byte in front of its pixels: a 64x64 image inflates to (256 + 1) * 64
    // = 16448 bytes.
    const Bytes raw = Inflate(packed, (stride + 1) * png.height);
    png.rows.assign(png.height, std::vector<Pixel>(png.width));
    for (int y = 0; y < png.height; ++y) {
        const std::size_t row = y * (stride + 1);
        // tools/icons writes its rows unfiltered; any other filter is refused
        // rather than decoded by code that nothing here would exercise.
        Require(raw[row] == 0, "PNG row " + std::to_string(y) + " uses filter " + std::to_string(raw[row]));
        for (int x = 0; x < png.width; ++x) {
            const std::uint8_t* px = &raw[row + 1 + 4 * x];
            Pixel& p = png.rows[y][x];
            p.r = px[0], p.g = px[1], p.b = px[2], p.a = px[3];
            // A PNG has no mask, so full transparency takes its place and both storages can be
            // checked alike.
            p.masked = p.a == 0;
        }
    }
    return png;
}

// The size is tested first so that the comparison cannot read past a short image. Anything without
// the full signature goes to ParseDib, which refuses it unless it begins with a header size of 40.
DecodedImage ParseIconImage(const Bytes& image) {
    const bool png = image.size() >= sizeof kPngSignature &&
                     std::equal(std::begin(kPngSignature), std::end(kPngSignature), image.begin());
    return png ? ParsePng(image) : ParseDib(image);
}

}  // namespace kvl::test
