// Reading and writing BMP files with TFast256 (the files of other encoders: bmpinterop_test).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "fastbmp/colorcube.h"
#include "fastbmp/fast256.h"
#include "platform/bytereader.h"
#include "platform/ioerror.h"
#include "tests/support/bmpwriter.h"
#include "tests/support/picturecheck.h"
#include "tests/support/testsupport.h"

namespace {

// Leaves out the fourth byte; a test that cares about it adds `reserved` itself.
uint32_t Colour(const BgrQuad& q) { return uint32_t(q.r) << 16 | uint32_t(q.g) << 8 | q.b; }

std::vector<uint32_t> Table(size_t n)
{
    std::vector<uint32_t> t;
    // Entry 17 is 0x10112233: 17 % 16 = 1 in the top digit, then 17, 34 and 51. The lowest byte is
    // 3 * i modulo 256, which differs for all 256 entries, so an entry copied to the wrong place
    // shows up.
    for (size_t i = 0; i < n; ++i)
        t.push_back(uint32_t(0x10000000u * (i % 16) + 0x00010203u * uint32_t(i)));  // fourth byte varies
    return t;
}

// Gives the error's text, or "(loaded)" when the file was accepted, which matches no expected
// error. The picture belongs to the caller, who can check it after a failure.
std::string LoadError(const std::vector<uint8_t>& bytes, TFast256& picture)
{
    try {
        picture.LoadBmpBytes(bytes);
    } catch (const QorError& e) {
        return e.what();
    }
    return "(loaded)";
}

TEST(BmpWrite, LaysOutHeaderTableAndPaddedRowsBottomFirst)
{
    TFast256 p = MarkedPicture();
    p.SetSize(6, 2);
    p.Pixels = {1, 2, 3, 4, 5, 6,  //
                7, 8, 9, 10, 11, 12};
    // Kept to show at the end that neither way of writing changes the picture.
    const TFast256 before = p;
    const auto b = p.BmpBytes();
    // 14 bytes of file header, 40 of info header and 256 * 4 of table make 1078; each row of 6
    // pixels takes 8 bytes.
    ASSERT_EQ(b.size(), 1078u + 2 * 8);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(GetU32(&b[2]), 1094u);
    EXPECT_EQ(GetU32(&b[6]), 0u);
    EXPECT_EQ(GetU32(&b[10]), 1078u);
    EXPECT_EQ(GetU32(&b[14]), 40u);
    EXPECT_EQ(GetI32(&b[18]), 6);
    EXPECT_EQ(GetI32(&b[22]), 2);
    EXPECT_EQ(b[26] | b[27] << 8, 1);
    EXPECT_EQ(b[28] | b[29] << 8, 8);
    // These bytes run from the compression field to the end of the info header. Zero there means
    // uncompressed, and a colours-used count of zero means the full 256 entries.
    for (size_t i = 30; i < 54; ++i)
        EXPECT_EQ(b[i], 0) << "header byte " << i;
    // Entry 5: blue, green, red, fourth byte.
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 54 + 20, b.begin() + 54 + 24), (std::vector<uint8_t>{5, 0x55, 0xAA, 7}));
    // The bottom row comes first, each row padded with zeros to 8 bytes.
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 1078, b.end()),
              (std::vector<uint8_t>{7, 8, 9, 10, 11, 12, 0, 0, 1, 2, 3, 4, 5, 6, 0, 0}));

    const std::string path = ScratchDir("bmpwrite") + "/out.bmp";
    p.SaveBmp(path);
    EXPECT_EQ(ReadBytes(path), b);
    ExpectSamePicture(p, before);
}

TEST(BmpWrite, RefusesAReadOnlyTargetAndKeepsIt)
{
    const std::string path = ScratchDir("bmpreadonly") + "/locked.bmp";
    WriteBytes(path, {1, 2, 3});
    // This replaces all the permissions, so writing is denied while the owner can still read the
    // bytes back below.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read);
    TFast256 p = MarkedPicture();
    EXPECT_THROW(p.SaveBmp(path), QorError);
    EXPECT_EQ(ReadBytes(path), (std::vector<uint8_t>{1, 2, 3}));
}

TEST(BmpRead, EightBitFileComesBackByteForByte)
{
    BmpLayout s;
    s.width = 5;
    s.height = 3;
    // The table's fourth bytes vary, so the round trip also fails if a load or a save drops them.
    s.table = Table(256);
    s.pixels = {0, 1, 2, 3, 4, 255, 254, 253, 252, 251, 9, 8, 7, 6, 5};
    const auto file = MakeBmp(s);
    TFast256 p = MarkedPicture();
    p.LoadBmpBytes(file);
    EXPECT_EQ(p.Width, 5);
    EXPECT_EQ(p.Height, 3);
    EXPECT_EQ(p.Pixels, (std::vector<uint8_t>{0, 1, 2, 3, 4, 255, 254, 253, 252, 251, 9, 8, 7, 6, 5}));
    EXPECT_EQ(p.BmpBytes(), file);
}

// The layout lists its pixels top row first whatever order the file stores them in, so the same
// list serves as the expected result.
struct IndexedCase {
    const char* name;
    BmpLayout layout;
    size_t entries;      // colour-table entries the load copies
    size_t trim = 0;     // bytes cut from the end of the file
};

// `tableSize` is how many entries the file really holds. The header's own count, `colorsUsed`,
// stays at its default unless a case sets it.
BmpLayout Indexed(int32_t w, int32_t h, uint16_t bits, size_t tableSize, std::vector<uint32_t> pixels)
{
    BmpLayout s;
    s.width = w;
    s.height = h;
    s.bitCount = bits;
    s.table = Table(tableSize);
    s.pixels = std::move(pixels);
    return s;
}

std::vector<IndexedCase> IndexedCases()
{
    std::vector<IndexedCase> cases;
    cases.push_back({"stored top row first", Indexed(3, -2, 8, 256, {1, 2, 3, 4, 5, 6}), 256});
    {
        // Ten pixels take ten bits, so each row ends with two bits in a second byte, followed by
        // padding.
        auto s = Indexed(10, 2, 1, 2, {1, 0, 1, 1, 0, 0, 1, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1});
        s.colorsUsed = 2;
        cases.push_back({"1 bit, a row across two bytes", s, 2});
    }
    cases.push_back({"1 bit, colours-used 0 means two entries", Indexed(3, 1, 1, 2, {1, 0, 1}), 2});
    // Five pixels take two and a half bytes, so the low half of the third byte must be ignored.
    cases.push_back({"4 bits, odd width", Indexed(5, 2, 4, 16, {15, 0, 7, 8, 1, 2, 3, 4, 5, 14}), 16});
    {
        auto s = Indexed(4, 2, 8, 3, {0, 1, 2, 1, 2, 0, 2, 2});
        s.colorsUsed = 3;
        cases.push_back({"8 bits, three-entry table", s, 3});
    }
    {
        auto s = Indexed(2, 2, 4, 256, {1, 2, 3, 4});
        // The header's count must be capped at 256, or the copy would run past the palette.
        s.colorsUsed = 300;  // more than a palette holds
        cases.push_back({"colours-used beyond 256", s, 256});
    }
    {
        auto s = Indexed(2, 2, 8, 256, {7, 6, 5, 4});
        // The colour table starts after the header's stated size, here at 14 + 124 = 138 instead
        // of 54.
        s.infoSize = 124;
        cases.push_back({"long info header", s, 256});
    }
    {
        auto s = Indexed(2, 2, 8, 256, {7, 6, 5, 4});
        // The pixels must be found by the header's data offset, not by where the table ends.
        s.gap = 9;
        cases.push_back({"pixel data after a gap", s, 256});
    }
    // Rows of 5 bytes are padded to 8, so cutting 3 bytes removes just the final padding and every
    // pixel is still there.
    cases.push_back({"last row without its padding", Indexed(5, 2, 8, 256, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), 256, 3});
    return cases;
}

TEST(BmpRead, IndexedPicturesKeepIndexesAndCopyOnlyTheTableEntriesPresent)
{
    for (const IndexedCase& c : IndexedCases()) {
        SCOPED_TRACE(c.name);
        auto file = MakeBmp(c.layout);
        file.resize(file.size() - c.trim);
        TFast256 p = MarkedPicture();
        p.LoadBmpBytes(file);
        EXPECT_EQ(p.Width, c.layout.width);
        EXPECT_EQ(p.Height, std::abs(c.layout.height));
        EXPECT_EQ(p.Pixels, std::vector<uint8_t>(c.layout.pixels.begin(), c.layout.pixels.end()));
        for (size_t i = 0; i < 256; ++i) {
            const BgrQuad& q = p.Palette[i];
            // Entries past those the file supplies must keep their marks: entry 200 stays
            // 0x07AA55C8.
            const uint32_t want = i < c.entries ? c.layout.table[i] : (0x07AA5500u | uint32_t(i));
            ASSERT_EQ(uint32_t(q.reserved) << 24 | Colour(q), want) << "palette entry " << i;
        }
    }
}

struct TrueColourCase {
    const char* name;
    BmpLayout layout;
    std::vector<uint32_t> rgb;  // expected colours, top row first
};

BmpLayout Deep(int32_t w, int32_t h, uint16_t bits, std::vector<uint32_t> pixels, std::vector<uint32_t> masks = {},
             uint32_t infoSize = 40)
{
    BmpLayout s;
    s.width = w;
    s.height = h;
    s.bitCount = bits;
    s.pixels = std::move(pixels);
    s.masks = std::move(masks);
    // Compression 3 says that bit masks describe the channels. The test is on `s.masks` because
    // the parameter has already been moved from.
    s.compression = s.masks.empty() ? 0 : 3;
    s.infoSize = infoSize;
    return s;
}

// Narrow channels are shifted up, not stretched: a full 5-bit red of 31 becomes 31 * 8 = 0xF8, and
// a full 6-bit green of 63 becomes 63 * 4 = 0xFC. Thus 0x0841 in 5-6-5, with fields 1, 2 and 1,
// gives 0x080808. Wider channels lose their low bits: in the 10-bit case 1023, 512 and 1 become
// 0xFF, 0x80 and 0. The top bit of 0x801F belongs to no 5-5-5 field and has no effect.
const TrueColourCase kTrueColourCases[] = {
    {"24 bits", Deep(2, 2, 24, {0x102030, 0xFFFFFF, 0x000000, 0x102030}), {0x102030, 0xFFFFFF, 0x000000, 0x102030}},
    {"24 bits stored top row first", Deep(3, -1, 24, {0xA0B0C0, 0x010203, 0xA0B0C0}), {0xA0B0C0, 0x010203, 0xA0B0C0}},
    {"16 bits 5-5-5", Deep(3, 1, 16, {0x7C00, 0x03E0, 0x801F}), {0xF80000, 0x00F800, 0x0000F8}},
    {"16 bits 5-6-5 fields", Deep(3, 1, 16, {0xF800, 0x07E0, 0x0841}, {0xF800, 0x07E0, 0x001F}),
     {0xF80000, 0x00FC00, 0x080808}},
    {"32 bits", Deep(2, 1, 32, {0xFF123456, 0x00ABCDEF}), {0x123456, 0xABCDEF}},
    {"32 bits, fields red low", Deep(2, 1, 32, {0x00563412, 0xFFEFCDAB}, {0xFF, 0xFF00, 0xFF0000}),
     {0x123456, 0xABCDEF}},
    {"32 bits, fields inside a long header", Deep(1, 2, 32, {0x11223344, 0x55667788}, {0xFF0000, 0xFF00, 0xFF}, 124),
     {0x223344, 0x667788}},
    {"32 bits, 10-bit fields", Deep(1, 1, 32, {0x3FF00000u | (0x200u << 10) | 0x001u}, {0x3FF00000, 0xFFC00, 0x3FF}),
     {0xFF8000}},
};

TEST(BmpRead, TrueColourPicturesDecodeUprightToAnExactPalette)
{
    for (const TrueColourCase& c : kTrueColourCases) {
        SCOPED_TRACE(c.name);
        TFast256 p = MarkedPicture();
        p.LoadBmpBytes(MakeBmp(c.layout));
        ASSERT_EQ(p.Width, c.layout.width);
        ASSERT_EQ(p.Height, std::abs(c.layout.height));
        // Compared through the palette, so each stored index and its entry are checked together.
        for (size_t i = 0; i < c.rgb.size(); ++i)
            EXPECT_EQ(Colour(p.Palette[p.Pixels[i]]), c.rgb[i]) << "pixel " << i;
        EXPECT_EQ(p.Pixels[0], 0);  // first appearance takes entry 0
    }
}

TEST(BmpRead, TwoHundredFiftySixColoursStayExactOneMoreIsReduced)
{
    // Colours whose red, green and blue are all below 8: every one falls in
    // the cube's first cell.
    std::vector<uint32_t> rgb;
    // The nine bits of i are split three to a channel, so no two colours are equal: 255 gives red
    // 7, green 7, blue 3, and 256 gives blue 4 alone.
    for (uint32_t i = 0; i < 257; ++i)
        rgb.push_back((i & 7) << 16 | ((i >> 3) & 7) << 8 | (i >> 6));
    for (uint32_t count : {256u, 257u}) {
        SCOPED_TRACE(count);
        std::vector<uint32_t> pixels(rgb.begin(), rgb.begin() + count);
        TFast256 p = MarkedPicture();
        p.LoadBmpBytes(MakeBmp24(int32_t(count), 1, pixels));
        ASSERT_EQ(p.Pixels.size(), count);
        // With an exact palette, entries are handed out in order of first appearance, so pixel i
        // has index i.
        if (count == 256) {
            for (uint32_t i = 0; i < 256; ++i) {
                ASSERT_EQ(p.Pixels[i], i);
                ASSERT_EQ(Colour(p.Palette[i]), rgb[i]);
            }
        } else {
            // One box: every pixel entry 0, which is black; the rest untouched.
            EXPECT_EQ(p.Pixels, std::vector<uint8_t>(257, 0));
            EXPECT_EQ(Colour(p.Palette[0]), 0u);
            for (size_t i = 1; i < 256; ++i)
                ASSERT_EQ(Colour(p.Palette[i]), 0xAA5500u | i);
        }
    }
}

TEST(BmpRead, ManyColoursGoThroughTheColourCube)
{
    std::vector<uint32_t> rgb;
    for (uint32_t i = 0; i < 64 * 64; ++i)
        rgb.push_back((i * 37u) % 256u << 16 | (i / 7u) % 256u << 8 | (i * i) % 256u);
    std::vector<uint8_t> bgr;
    // The reduction is called directly here with blue first, so the lowest byte of each value goes
    // in first.
    for (uint32_t v : rgb)
        bgr.insert(bgr.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16)});
    TFast256 p = MarkedPicture();
    p.LoadBmpBytes(MakeBmp24(64, -64, rgb));
    // The same marked palette the loaded picture started with, so entries the reduction leaves
    // alone compare equal too.
    auto palette = MarkedPicture().Palette;
    std::vector<uint8_t> indexes;
    ColorCubeReduce(bgr, palette, indexes);
    EXPECT_EQ(p.Pixels, indexes);
    EXPECT_EQ(Colour(p.Palette[200]), Colour(palette[200]));
}

struct ErrorCase {
    const char* name;
    std::vector<uint8_t> file;
    const char* text;
};

// A valid file for the cases to damage in one place. Its two rows of 5 pixels take 8 bytes each.
std::vector<uint8_t> Good() { return MakeBmp(Indexed(5, 2, 8, 256, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10})); }

// Overwrites a little-endian field in its own copy of the file; `at` plus `bytes` must lie within
// it. With 2 bytes at 28, the value 4 is stored as 4, 0.
std::vector<uint8_t> With(std::vector<uint8_t> f, size_t at, uint32_t value, int bytes = 4)
{
    for (int i = 0; i < bytes; ++i)
        f[at + size_t(i)] = uint8_t(value >> (8 * i));
    return f;
}

std::vector<ErrorCase> ErrorCases()
{
    auto truncated = Good();
    // Eight bytes are one whole padded row, so real pixels are missing, not just padding.
    truncated.resize(truncated.size() - 8);
    auto headerOnly = Good();
    // Thirty bytes hold the 14-byte file header but only part of the 40-byte info header.
    headerOnly.resize(30);
    auto shortTable = MakeBmp(Indexed(1, 1, 1, 2, {1}));
    shortTable = With(shortTable, 46, 200);  // colours used: 200 entries, file holds 2
    auto huge = MakeBmp24(1, 1, {0});
    // Two sides of 2^31 - 1 make about 2^62 pixels, a count that would wrap in 32 bits.
    huge = With(With(huge, 18, 0x7FFFFFFF), 22, 0x7FFFFFFF);
    // The offsets patched are 10 for the pixel data, 14 for the info header's size, 18 and 22 for
    // width and height, 28 for the bits per pixel and 30 for the compression. A height of
    // 0x80000000 needs its own case: as a signed 32-bit number it has no positive counterpart, so
    // it cannot be negated like other top-row-first heights.
    return {
        {"empty file", {}, "Not a BMP file"},
        {"other signature", {'P', 'K', 3, 4, 0, 0, 0, 0}, "Not a BMP file"},
        {"header cut short", headerOnly, kReadBeyondEnd},
        {"core header", With(Good(), 14, 12), "Unsupported BMP format"},
        {"run-length 8", With(Good(), 30, 1), "Compressed BMP files are not supported"},
        {"run-length 4", With(With(Good(), 28, 4, 2), 30, 2), "Compressed BMP files are not supported"},
        {"embedded PNG", With(Good(), 30, 5), "Compressed BMP files are not supported"},
        {"unknown compression", With(Good(), 30, 77), "Unsupported BMP format"},
        {"bit fields on 8 bits", With(Good(), 30, 3), "Damaged BMP file"},
        {"2 bits per pixel", With(Good(), 28, 2, 2), "Unsupported BMP format"},
        {"zero width", With(Good(), 18, 0), "Damaged BMP file"},
        {"negative width", With(Good(), 18, uint32_t(-5)), "Damaged BMP file"},
        {"zero height", With(Good(), 22, 0), "Damaged BMP file"},
        {"most negative height", With(Good(), 22, 0x80000000u), "Damaged BMP file"},
        {"pixel data inside the header", With(Good(), 10, 20), "Damaged BMP file"},
        {"pixel data past the end", With(Good(), 10, 5000), kReadBeyondEnd},
        {"pixel rows cut short", truncated, kReadBeyondEnd},
        {"colour table past the end", shortTable, kReadBeyondEnd},
        {"huge sides, tiny file", huge, kReadBeyondEnd},
    };
}

TEST(BmpRead, BadFilesRaiseAClearErrorAndLeaveThePicture)
{
    for (const ErrorCase& c : ErrorCases()) {
        SCOPED_TRACE(c.name);
        // A fresh picture for each case, so a change made by one failure cannot hide in the next.
        TFast256 p = MarkedPicture();
        EXPECT_EQ(LoadError(c.file, p), c.text);
        ExpectSamePicture(p, MarkedPicture());
    }
    // Failing to read the file at all must leave the picture alone as well; only the kind of error
    // is checked, not its text.
    TFast256 p = MarkedPicture();
    EXPECT_THROW(p.LoadBmp(ScratchDir("bmpmissing") + "/none.bmp"), QorError);
    ExpectSamePicture(p, MarkedPicture());
}

} // namespace
