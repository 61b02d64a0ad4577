// The icon files kept in res/: well-formed, the nine images in order and in
// their storage, masks and alpha that agree, and pictures whose arrows point
// the way they mean.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "Expected.h"
#include "IconFormat.h"

namespace kvl::test {
namespace {

// The palette Windows uses for 16-colour images, as 0x00RRGGBB.
constexpr std::uint32_t kStandard16[16] = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0x808080,
    0xC0C0C0, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

bool Reddish(const Pixel& p) {
    return !p.masked && p.r >= 100 && p.r > 2 * p.g && p.r > 2 * p.b;
}
bool Greenish(const Pixel& p) {
    return !p.masked && p.g >= 80 && 2 * p.g > 3 * p.r && 2 * p.g > 3 * p.b;
}

class KeptIcon : public ::testing::TestWithParam<ExpectedIcon> {
protected:
    void SetUp() override { icon_ = ParseIconFile(ReadFileBytes(KeptIconPath(GetParam()))); }

    DecodedImage Image(int size, int bits) const {
        for (std::size_t i = 0; i < icon_.entries.size(); ++i) {
            if (icon_.entries[i].width == size && icon_.entries[i].bitCount == bits)
                return ParseIconImage(icon_.images[i]);
        }
        throw std::runtime_error("no " + std::to_string(size) + "x" + std::to_string(size) + " image at " +
                                 std::to_string(bits) + " bits");
    }

    IconFile icon_;
};

TEST_P(KeptIcon, ListsTheNineImagesInOrder) {
    ASSERT_EQ(icon_.entries.size(), std::size(kExpectedImages));
    for (std::size_t i = 0; i < icon_.entries.size(); ++i) {
        const IconEntry& e = icon_.entries[i];
        const ExpectedImage& want = kExpectedImages[i];
        SCOPED_TRACE("image " + std::to_string(i));
        EXPECT_EQ(e.width, want.size);
        EXPECT_EQ(e.height, want.size);
        EXPECT_EQ(e.bitCount, want.bitCount);
        EXPECT_EQ(e.planes, 1);
        EXPECT_EQ(e.colourCount, want.bitCount == 4 ? 16 : 0);

        const DecodedImage image = ParseIconImage(icon_.images[i]);
        EXPECT_EQ(image.storage, want.storage);
        EXPECT_EQ(image.width, want.size);
        EXPECT_EQ(image.height, want.size);
        EXPECT_EQ(image.bitCount, want.bitCount);
        EXPECT_EQ(image.expectedBytes, e.bytes) << "the entry's size does not cover exactly the image";
        if (image.storage == Storage::Png) {
            EXPECT_EQ(e.bitCount, 32)
                << "a PNG holds 32-bit pixels, and the entry's depth is what Windows picks an image by";
        }
        if (want.bitCount <= 8) {
            EXPECT_EQ(image.palette.size(), std::size_t{1} << want.bitCount);
        }
    }
}

TEST_P(KeptIcon, SixteenColourImagesUseTheStandardPalette) {
    for (const ExpectedImage& want : kExpectedImages) {
        if (want.bitCount != 4) continue;
        const DecodedImage image = Image(want.size, 4);
        ASSERT_EQ(image.palette.size(), 16u);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(image.palette[i], kStandard16[i]) << "entry " << i;
    }
}

// Old displays draw an icon by AND-ing the mask and XOR-ing the colour: a
// masked pixel must be black or it shows as a smudge of inverted screen.
TEST_P(KeptIcon, MaskedPixelsAreBlackAndEveryImageIsDrawn) {
    for (const ExpectedImage& want : kExpectedImages) {
        SCOPED_TRACE(std::to_string(want.size) + "x" + std::to_string(want.size) + " at " +
                     std::to_string(want.bitCount) + " bits");
        const DecodedImage image = Image(want.size, want.bitCount);
        int masked = 0, shown = 0, notBlack = 0;
        for (const auto& row : image.rows) {
            for (const Pixel& p : row) {
                if (!p.masked) {
                    ++shown;
                    continue;
                }
                ++masked;
                notBlack += (p.r | p.g | p.b | (want.bitCount == 32 ? p.a : 0)) != 0;
            }
        }
        EXPECT_EQ(notBlack, 0);
        EXPECT_GT(masked, 0) << "nothing is transparent";
        EXPECT_GT(shown, want.size * want.size / 4) << "too little is drawn";
    }
}

TEST_P(KeptIcon, TrueColourImagesHaveARealAlphaChannel) {
    for (const ExpectedImage& want : kExpectedImages) {
        if (want.bitCount != 32) continue;
        SCOPED_TRACE(std::to_string(want.size) + "x" + std::to_string(want.size));
        const DecodedImage image = Image(want.size, 32);
        int clear = 0, partial = 0, solid = 0, maskDisagrees = 0;
        for (const auto& row : image.rows) {
            for (const Pixel& p : row) {
                clear += p.a == 0, solid += p.a == 255, partial += p.a != 0 && p.a != 255;
                maskDisagrees += p.masked != (p.a == 0);
            }
        }
        EXPECT_GT(clear, 0);
        EXPECT_GT(solid, 0);
        EXPECT_GT(partial, 0) << "no anti-aliased edge";
        EXPECT_EQ(maskDisagrees, 0) << "the AND mask must mark exactly the fully transparent pixels";
    }
}

// The paletted images show the same picture as the true-colour one of their
// size: the same outline and, within the palette's reach, the same colours.
struct Reduction {
    int size;
    int bitCount;
    double maxMeanError;  // per channel, over pixels opaque in both
};

TEST_P(KeptIcon, PalettedImagesFollowTheTrueColourOne) {
    constexpr Reduction kReductions[] = {{32, 4, 40}, {16, 4, 40}, {32, 8, 4}, {16, 8, 4}, {48, 8, 4}};
    for (const Reduction& r : kReductions) {
        SCOPED_TRACE(std::to_string(r.size) + "x" + std::to_string(r.size) + " at " +
                     std::to_string(r.bitCount) + " bits");
        const DecodedImage full = Image(r.size, 32), reduced = Image(r.size, r.bitCount);
        ASSERT_EQ(full.rows.size(), reduced.rows.size());
        int outlineDiffers = 0, compared = 0;
        long error = 0;
        for (int y = 0; y < r.size; ++y) {
            for (int x = 0; x < r.size; ++x) {
                const Pixel &a = full.rows[y][x], &b = reduced.rows[y][x];
                outlineDiffers += (a.a >= 128) == b.masked;
                if (a.a != 255 || b.masked) continue;
                ++compared;
                error += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
            }
        }
        EXPECT_EQ(outlineDiffers, 0) << "a pixel is shown in one image and left out in the other";
        ASSERT_GT(compared, 0);
        EXPECT_LE(static_cast<double>(error) / (3.0 * compared), r.maxMeanError);
    }
}

// The arrows are the message: in every image the red one sits above the
// middle and the green one below, and a state icon shows only its own.
TEST_P(KeptIcon, ArrowsPointTheWayTheIconMeans) {
    const Arrows arrows = GetParam().arrows;
    for (const ExpectedImage& want : kExpectedImages) {
        SCOPED_TRACE(std::to_string(want.size) + "x" + std::to_string(want.size) + " at " +
                     std::to_string(want.bitCount) + " bits");
        const DecodedImage image = Image(want.size, want.bitCount);
        long red = 0, redRows = 0, green = 0, greenRows = 0;
        for (int y = 0; y < want.size; ++y) {
            for (const Pixel& p : image.rows[y]) {
                if (Reddish(p)) ++red, redRows += y;
                if (Greenish(p)) ++green, greenRows += y;
            }
        }
        // Comparing sums avoids division: the mean row against the middle row.
        const long middleTimes2 = want.size;
        if (arrows == Arrows::DownOnly) {
            EXPECT_EQ(red, 0);
        } else {
            ASSERT_GT(red, 0);
            EXPECT_LT(2 * redRows + red, middleTimes2 * red) << "red is not above the middle";
        }
        if (arrows == Arrows::UpOnly) {
            EXPECT_EQ(green, 0);
        } else {
            ASSERT_GT(green, 0);
            EXPECT_GT(2 * greenRows + green, middleTimes2 * green) << "green is not below the middle";
        }
    }
}

// Damage to a kept PNG image that the reader must refuse, so that none of the
// checks above can pass on an image Windows would not show. Each case changes
// one byte or cuts the end off a copy of the first PNG image of the program
// file icon.
struct Damage {
    const char* what;
    long at;            // the byte changed, counted from the end when negative
    std::uint8_t flip;  // XOR-ed into it
    bool reseal;        // recompute its chunk's CRC, so that only the byte itself is wrong
    std::size_t cut;    // instead: bytes removed from the end
};

constexpr Damage kDamages[] = {
    {"signature", 1, 0x20, false, 0},
    {"IHDR CRC", 29, 0x01, false, 0},
    {"width", 19, 0x01, true, 0},
    {"height", 23, 0x01, true, 0},
    {"bit depth 16", 24, 0x18, true, 0},
    {"colour type RGB without alpha", 25, 0x04, true, 0},
    {"compression method", 26, 0x01, true, 0},
    {"filter method", 27, 0x01, true, 0},
    {"interlaced", 28, 0x01, true, 0},
    {"IHDR renamed: no header first", 13, 0x01, true, 0},
    {"IEND renamed to an unknown critical chunk", -7, 0x01, true, 0},
    {"zlib checksum", -17, 0x01, true, 0},
    {"IDAT CRC", -13, 0x01, false, 0},
    {"IEND missing", 0, 0, false, 12},
    {"cut inside IDAT", 0, 0, false, 40},
};

// Recomputes the CRC of the chunk whose type or data holds byte `at`.
void Reseal(Bytes& png, std::size_t at) {
    for (std::size_t chunk = 8; chunk + 12 <= png.size();) {
        const std::uint32_t length = static_cast<std::uint32_t>(png[chunk]) << 24 | png[chunk + 1] << 16 |
                                     png[chunk + 2] << 8 | png[chunk + 3];
        const std::size_t end = chunk + 8 + length;
        if (at >= chunk + 4 && at < end) {
            const uLong crc = crc32(0, &png[chunk + 4], static_cast<uInt>(length + 4));
            for (int i = 0; i < 4; ++i) png[end + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
            return;
        }
        chunk = end + 4;
    }
    throw std::runtime_error("no chunk holds byte " + std::to_string(at));
}

TEST(KeptPng, DamageIsRefused) {
    const ExpectedIcon& icon = kExpectedIcons[0];
    const IconFile file = ParseIconFile(ReadFileBytes(KeptIconPath(icon)));
    std::size_t first = 0;
    while (first < std::size(kExpectedImages) && kExpectedImages[first].storage != Storage::Png) ++first;
    ASSERT_LT(first, file.images.size());
    const Bytes& kept = file.images[first];
    // The copy as it is must pass, or every case below would pass for nothing.
    const DecodedImage intact = ParseIconImage(kept);
    ASSERT_EQ(intact.storage, Storage::Png);
    ASSERT_EQ(intact.width, kExpectedImages[first].size);
    // The cases that count from the end take the image to close with an empty IEND chunk.
    ASSERT_GE(kept.size(), 57u);
    ASSERT_EQ(std::string(kept.end() - 8, kept.end() - 4), "IEND");

    for (const Damage& d : kDamages) {
        SCOPED_TRACE(d.what);
        Bytes damaged = kept;
        if (d.cut != 0) {
            damaged.resize(damaged.size() - d.cut);
        } else {
            const std::size_t at =
                d.at < 0 ? damaged.size() - static_cast<std::size_t>(-d.at) : static_cast<std::size_t>(d.at);
            damaged[at] ^= d.flip;
            if (d.reseal) Reseal(damaged, at);
        }
        EXPECT_THROW(ParseIconImage(damaged), std::runtime_error);
    }
}

INSTANTIATE_TEST_SUITE_P(Res, KeptIcon, ::testing::ValuesIn(kExpectedIcons),
                         [](const ::testing::TestParamInfo<ExpectedIcon>& row) {
                             std::string name = row.param.file;
                             return name.substr(0, name.find('.'));
                         });

}  // namespace
}  // namespace kvl::test
