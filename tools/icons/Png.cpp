/*
 * Packs 8-bit RGB or RGBA pixels into a PNG and unpacks PNGs of that same plain kind, with zlib
 * doing the compression and the checksums. Encoding puts a filter byte before each row, compresses
 * all rows as one stream and wraps it in chunks; decoding walks the chunks, joins the compressed
 * data, inflates it and strips the filter bytes again. It is no general reader: other depths,
 * palettes, interlace and filtered rows end in an exception.
 */
#include "Png.h"

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <string>

namespace kvl::icons {
namespace {

const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// PNG's colour types for 8-bit truecolour without and with alpha.
int ColourType(int channels) {
    if (channels == 3) return 2;
    if (channels == 4) return 6;
    throw std::invalid_argument("a PNG pixel has 3 or 4 channels");
}

// PNG numbers go high byte first, the reverse of the icon file's own fields.
void PutBig32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

std::uint32_t GetBig32(const std::vector<std::uint8_t>& in, std::size_t at) {
    // Subtracting after the first test avoids the wrap-around that at + 4 could have for a huge
    // position.
    if (at > in.size() || in.size() - at < 4) throw std::runtime_error("PNG cut short");
    return static_cast<std::uint32_t>(in[at]) << 24 | static_cast<std::uint32_t>(in[at + 1]) << 16 |
           static_cast<std::uint32_t>(in[at + 2]) << 8 | in[at + 3];
}

// Appends one chunk: length, type, data, CRC. The type must have four characters. The length
// counts the data alone, so the empty IEND chunk has length 0.
void Chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data) {
    PutBig32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    // The CRC covers the chunk type and its data, not the length.
    const uLong crc = crc32(0, &out[typeAt], static_cast<uInt>(out.size() - typeAt));
    PutBig32(out, static_cast<std::uint32_t>(crc));
}

}  // namespace

std::vector<std::uint8_t> EncodePng(int width, int height, int channels,
                                    const std::vector<std::uint8_t>& pixels) {
    const int colourType = ColourType(channels);
    const std::size_t stride = static_cast<std::size_t>(width) * channels;
    // The row copies below rely on this: every row must lie fully inside the buffer.
    if (pixels.size() != stride * height) throw std::invalid_argument("pixel buffer does not match the size");

    // Rows go unfiltered: the flat colours of the icons and of the sheet pack
    // smaller that way than with any of PNG's predictors.
    std::vector<std::uint8_t> raw;
    raw.reserve((stride + 1) * height);
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);  // filter: none
        raw.insert(raw.end(), pixels.begin() + y * stride, pixels.begin() + (y + 1) * stride);
    }
    // compressBound gives the worst case. compress2 then replaces packedSize with the real length,
    // and the resize cuts off the unused tail before it can get into the IDAT chunk.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<std::uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK)
        throw std::runtime_error("zlib could not compress the image");
    packed.resize(packedSize);

    std::vector<std::uint8_t> header;
    PutBig32(header, static_cast<std::uint32_t>(width));
    PutBig32(header, static_cast<std::uint32_t>(height));
    // 8 bits, the colour type, deflate, adaptive filtering, no interlace.
    header.insert(header.end(), {8, static_cast<std::uint8_t>(colourType), 0, 0, 0});

    std::vector<std::uint8_t> out(std::begin(kSignature), std::end(kSignature));
    // PNG demands this order: the header first, the end mark last.
    Chunk(out, "IHDR", header);
    Chunk(out, "IDAT", packed);
    Chunk(out, "IEND", {});
    return out;
}

PngPixels DecodePng(const std::vector<std::uint8_t>& png) {
    if (png.size() < 8 || !std::equal(std::begin(kSignature), std::end(kSignature), png.begin()))
        throw std::runtime_error("not a PNG");
    PngPixels image;
    std::vector<std::uint8_t> packed;
    bool ended = false;
    // Starts behind the signature and ends at IEND; if that never comes, GetBig32 throws at the
    // end of the data.
    for (std::size_t at = 8; !ended;) {
        const std::uint32_t length = GetBig32(png, at);
        // The 12 bytes are length, type and CRC. The comparison subtracts, so a huge length cannot
        // overflow it.
        if (png.size() - at < 12 || png.size() - at - 12 < length) throw std::runtime_error("PNG cut short");
        const std::string type(png.begin() + at + 4, png.begin() + at + 8);
        const std::uint8_t* data = &png[at + 8];
        if (type == "IHDR") {
            if (length != 13) throw std::runtime_error("PNG header of the wrong size");
            image.width = static_cast<int>(GetBig32(png, at + 8));
            image.height = static_cast<int>(GetBig32(png, at + 12));
            // Other colour types become 0, which the next test refuses.
            image.channels = data[9] == 2 ? 3 : (data[9] == 6 ? 4 : 0);
            if (data[8] != 8 || image.channels == 0 || data[10] != 0 || data[11] != 0 || data[12] != 0)
                throw std::runtime_error("not an 8-bit truecolour PNG without interlace");
        } else if (type == "IDAT") {
            // A PNG may spread its one zlib stream over several IDAT chunks, so the pieces are
            // joined before inflating.
            packed.insert(packed.end(), data, data + length);
        } else if (type == "IEND") {
            ended = true;
        }
        // Chunks of other types are passed over. The 13 byte header chunk moves the position from
        // 8 to 33.
        at += 12 + length;
    }
    if (image.channels == 0) throw std::runtime_error("PNG without a header");

    const std::size_t stride = static_cast<std::size_t>(image.width) * image.channels;
    // One filter byte comes before each row: 16 by 16 RGBA pixels need 65 * 16 = 1040 bytes.
    std::vector<std::uint8_t> raw((stride + 1) * image.height);
    uLongf rawSize = static_cast<uLongf>(raw.size());
    // rawSize goes in as the room available and comes back as the bytes written. Too much data
    // makes uncompress fail; too little is caught by comparing the sizes.
    if (uncompress(raw.data(), &rawSize, packed.data(), static_cast<uLong>(packed.size())) != Z_OK ||
        rawSize != raw.size())
        throw std::runtime_error("PNG pixels do not inflate to the image's size");
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* row = &raw[y * (stride + 1)];
        // The bytes of a filtered row are differences from their neighbours and would give wrong
        // colours if copied as they are.
        if (row[0] != 0) throw std::runtime_error("PNG row is filtered");
        image.pixels.insert(image.pixels.end(), row + 1, row + 1 + stride);
    }
    return image;
}

}  // namespace kvl::icons
