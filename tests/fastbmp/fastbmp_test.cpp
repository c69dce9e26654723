// TFastBMP: every uncompressed depth to 24-bit rows, top row first; anything
// else raises an error and leaves the picture as it was.
#include <gtest/gtest.h>

#include <cstdlib>

#include "fastbmp/fastbmp.h"
#include "platform/ioerror.h"
#include "tests/support/bmpwriter.h"
#include "tests/support/testsupport.h"

namespace {

// 0xRRGGBB of the pixel at column x of row y (top first).
uint32_t PixelAt(const TFastBMP& bmp, int x, int y)
{
    // Row holds three bytes per pixel in blue, green, red order, so red is p[2].
    const uint8_t* p = bmp.Row(y) + size_t(x) * 3;
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// A 5 x 3 picture whose pixels are given as palette indexes or stored values.
struct DepthCase {
    const char* what;
    BmpLayout layout;
    std::vector<uint32_t> expected;  // 0xRRGGBB, top row first
};

// Builds the table of layouts with the colours they must decode to. Within a block the same layout
// is changed step by step and copied into the list at each push, so later cases inherit earlier
// settings unless these are reset.
std::vector<DepthCase> DepthCases()
{
    const std::vector<uint32_t> colours = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x808080,
                                           0x123456, 0xFEDCBA, 0x0F0F0F, 0xA0B0C0, 0x010203, 0x203040,
                                           0x405060, 0x607080, 0x8090A0, 0xC0D0E0};
    auto palettised = [&](uint16_t bits, int32_t height) {
        BmpLayout s;
        s.width = 5;
        s.height = height;
        s.bitCount = bits;
        // The 8-bit cases also draw on just the first 16 entries, which lets the short-table case
        // below reuse the same pixels.
        const uint32_t entries = bits == 1 ? 2 : 16;
        s.table.assign(colours.begin(), colours.begin() + entries);
        // 7 and 16 share no factor, so with 16 entries the 15 pixels get 15 different indexes (3,
        // 10, 1, 8, 15, ...) and a swapped row or column shows up. With 2 entries they alternate
        // 1, 0, 1.
        for (int i = 0; i < 15; ++i)
            s.pixels.push_back(uint32_t(i * 7 + 3) % entries);
        return s;
    };
    auto expectedOf = [&](const BmpLayout& s) {
        std::vector<uint32_t> out;
        for (uint32_t v : s.pixels)
            out.push_back(colours[v]);
        return out;
    };
    std::vector<DepthCase> cases;
    for (uint16_t bits : {uint16_t(1), uint16_t(4), uint16_t(8)}) {
        // A negative height marks a file stored top row first. The expected colours are the same
        // for both signs, since the layout's pixels are listed from the top either way.
        for (int32_t height : {3, -3}) {
            BmpLayout s = palettised(bits, height);
            cases.push_back({height > 0 ? "palettised, bottom row first" : "palettised, top row first", s,
                             expectedOf(s)});
        }
    }
    {
        BmpLayout s = palettised(8, 3);
        s.colorsUsed = 16;  // a short colour table: the pixels follow it at once
        cases.push_back({"8-bit with a colour table of 16 entries", s, expectedOf(s)});
        // The 16-entry table stays in force here, because s is modified and not rebuilt.
        s.gap = 10;
        cases.push_back({"pixels read from the pixel-data offset", s, expectedOf(s)});
    }
    {
        BmpLayout s;
        s.width = 5;
        s.height = 3;
        s.bitCount = 24;
        // Five pixels take 15 bytes, which a BMP row pads to 16, so a reader that ignores padding
        // drifts from the second row on.
        s.pixels = {0xFF0000, 0x00FF00, 0x0000FF, 0x123456, 0xABCDEF, 0, 1, 2, 3, 4, 0xFFFFFF, 5, 6, 7, 8};
        cases.push_back({"24-bit, bottom row first", s, s.pixels});
        s.height = -3;
        cases.push_back({"24-bit, top row first", s, s.pixels});
        s.height = 3;
        s.infoSize = 124;
        cases.push_back({"24-bit with a long info header", s, s.pixels});
    }
    {
        BmpLayout s;
        s.width = 5;
        s.height = 3;
        s.bitCount = 32;
        // The top bytes differ (0xFF, 0x00, 0xAA) so that any leak of them into the colour would
        // be noticed.
        s.pixels = {0xFFFF0000, 0x0000FF00, 0x000000FF, 0x00123456, 0xAAABCDEF};
        s.pixels.resize(15, 0x00404040);
        std::vector<uint32_t> rgb;
        for (uint32_t v : s.pixels)
            rgb.push_back(v & 0xFFFFFF);
        cases.push_back({"32-bit, the top byte ignored", s, rgb});
        s.compression = 3;
        // The masks are in red, green, blue order, so red now comes from the low byte: stored
        // 0x00123456 must read as 0x563412.
        s.masks = {0x000000FF, 0x0000FF00, 0x00FF0000};  // red and blue trade places
        std::vector<uint32_t> swapped;
        for (uint32_t v : rgb)
            swapped.push_back((v & 0xFF) << 16 | (v & 0xFF00) | (v >> 16));
        cases.push_back({"32-bit bit fields after a 40-byte header", s, swapped});
        s.infoSize = 108;
        cases.push_back({"32-bit bit fields inside a long header", s, swapped});
    }
    {
        BmpLayout s;
        s.width = 5;
        s.height = 3;
        s.bitCount = 16;
        // The expected values widen five bits by repeating the high ones: 31 gives 255, and 16,
        // the value of every channel in 0x4210, gives 16 * 8 + 16 / 4 = 132, or 0x84.
        s.pixels = {0x7C00, 0x03E0, 0x001F, 0x7FFF, 0x0000, 0x4210};
        s.pixels.resize(15, 0x7FFF);
        std::vector<uint32_t> rgb = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0x848484};
        rgb.resize(15, 0xFFFFFF);
        cases.push_back({"16-bit 5-5-5", s, rgb});
        s.compression = 3;
        s.masks = {0xF800, 0x07E0, 0x001F};
        s.pixels = {0xF800, 0x07E0, 0x001F, 0xFFFF, 0x0000, 0x8410};
        s.pixels.resize(15, 0xFFFF);
        // Green now has six bits: 32 widens to 32 * 4 + 32 / 16 = 130, or 0x82, while red and blue
        // stay 0x84. The other entries have channels that are empty or full, so they don't change.
        rgb[5] = 0x848284;
        cases.push_back({"16-bit 5-6-5 bit fields", s, rgb});
    }
    return cases;
}

TEST(TFastBMP, ReadsEveryUncompressedDepthTopRowFirst)
{
    for (const auto& c : DepthCases()) {
        SCOPED_TRACE(c.what);
        TFastBMP bmp;
        ASSERT_NO_THROW(bmp.LoadFromBytes(MakeBmp(c.layout)));
        ASSERT_EQ(bmp.Width, 5);
        ASSERT_EQ(bmp.Height, 3);
        // Bits holds 45 bytes: rows are packed without the padding that file rows have.
        ASSERT_EQ(bmp.Bits.size(), 5u * 3u * 3u);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                ASSERT_EQ(PixelAt(bmp, x, y), c.expected[size_t(y) * 5 + x]) << "at " << x << "," << y;
    }
}

// Damages one valid file in a different way per case, then checks both the error and the picture
// loaded beforehand.
TEST(TFastBMP, AFileItCannotReadRaisesAndChangesNothing)
{
    // Four 3-byte pixels fill a 12-byte row exactly. With no padding at the end, dropping the last
    // byte cuts into a real pixel.
    const auto good = MakeBmp24(4, 2, {1, 2, 3, 4, 5, 6, 7, 8});
    // Overwrites bytes in place, so the length stays the same; the patch must fit inside the file,
    // as std::copy doesn't check. Fields are little-endian: offset 10 is the pixel-data offset, 14
    // the info header size, 18 the width, 22 the height, 28 the bit count and 30 the compression.
    // For example {0, 1, 0, 0} at 14 claims a 256-byte header.
    auto patched = [&](size_t at, std::vector<uint8_t> bytes) {
        auto f = good;
        std::copy(bytes.begin(), bytes.end(), f.begin() + long(at));
        return f;
    };
    auto cut = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + long(n)); };
    // The height of -2^31 deserves its own case because it has no positive counterpart in 32 bits,
    // so negating it to get a row count would overflow.
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
    } cases[] = {
        {"an empty file", {}},
        {"not a BMP", patched(0, {'P', 'K'})},
        {"pixels cut short", cut(good.size() - 1)},
        {"a header cut short", cut(30)},
        {"run-length compression", patched(30, {1})},
        {"2 bits per pixel", patched(28, {2})},
        {"a width of 0", patched(18, {0, 0, 0, 0})},
        {"a height of 0", patched(22, {0, 0, 0, 0})},
        {"a negative width", patched(18, {0xFF, 0xFF, 0xFF, 0xFF})},
        {"a height of -2^31", patched(22, {0, 0, 0, 0x80})},
        {"a huge width", patched(18, {0xFF, 0xFF, 0xFF, 0x7F})},
        {"a pixel-data offset past the end", patched(10, {0xFF, 0xFF, 0, 0})},
        {"an info header longer than the file", patched(14, {0, 1, 0, 0})},
        {"an info header of 20 bytes", patched(14, {20, 0, 0, 0})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TFastBMP bmp;
        // The earlier picture is 2 x 2 while the damaged file is based on a 4 x 2 one, so a width
        // taken over before the error would be caught below.
        bmp.LoadFromBytes(MakeBmp24(2, 2, {0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000}));
        // Only QorError counts: an allocation failure from the huge width, for instance, would
        // fail the test.
        EXPECT_THROW(bmp.LoadFromBytes(c.file), QorError);
        EXPECT_EQ(bmp.Width, 2);
        EXPECT_EQ(bmp.Height, 2);
        EXPECT_EQ(PixelAt(bmp, 1, 1), 0xFF0000u);
    }
}

TEST(TFastBMP, AMissingFileRaisesFileNotFound)
{
    TFastBMP bmp;
    try {
        bmp.LoadFromFile(ScratchDir("fastbmp_missing") + "/none.bmp");
        // Reached when the load returns normally; FAIL then leaves the test at once.
        FAIL() << "no error";
    } catch (const QorError& e) {
        EXPECT_STREQ(e.what(), "File not found");
    }
    EXPECT_EQ(bmp.Width, 0);
}

// BMP files of an independent encoder, compared with its own reading.
TEST(TFastBMP, ReadsWhatImageMagickWrites)
{
    if (std::system("command -v convert >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    const std::string dir = ScratchDir("fastbmp_imagemagick");
    // Each string ends with a format prefix, and the quoted file name is appended straight after
    // it; the shell joins the two into one argument.
    const char* const options[] = {
        "-type TrueColor BMP3:",  "-type TrueColor BMP:", "-type TrueColorAlpha BMP:",
        "-type Palette BMP3:",    "-type Palette -colors 12 BMP3:", "-define bmp:subtype=RGB565 BMP:",
        "-define bmp:subtype=RGB555 BMP:", "-monochrome BMP3:",
    };
    int n = 0;
    for (const char* opt : options) {
        SCOPED_TRACE(opt);
        const std::string file = dir + "/p" + std::to_string(n++) + ".bmp";
        // The gradient changes from row to row, and the lime point at column 1 of the top row
        // exposes mirrored columns. The second convert reads the BMP back into raw RGB, so colours
        // lost to a palette or 16 bits are lost in the reference too. With && a failure of either
        // step gives a non-zero result.
        const std::string cmd = std::string("convert -size 7x5 gradient:red-blue -fill lime -draw 'point 1,0' ") +
                                opt + "'" + file + "' 2>/dev/null && convert '" + file + "' -depth 8 'rgb:" + file +
                                ".rgb' 2>/dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        const auto reference = ReadBytes(file + ".rgb");
        // Raw output has no header or row padding: 7 * 5 pixels of three bytes, 105 in all.
        ASSERT_EQ(reference.size(), 7u * 5u * 3u);
        TFastBMP bmp;
        ASSERT_NO_THROW(bmp.LoadFromFile(file));
        ASSERT_EQ(bmp.Width, 7);
        ASSERT_EQ(bmp.Height, 5);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) {
                // The reference stores red first, the reverse of Row's order, so r[0] goes to the
                // high byte.
                const uint8_t* r = reference.data() + (size_t(y) * 7 + x) * 3;
                ASSERT_EQ(PixelAt(bmp, x, y), uint32_t(r[0]) << 16 | uint32_t(r[1]) << 8 | r[2])
                    << "at " << x << "," << y;
            }
    }
}

} // namespace
