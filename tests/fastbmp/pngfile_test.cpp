// PNG encoding, read back with the toolkit's own PNG reader; PNG decoding of
// files written by libpng itself, and of damaged ones.
#include <gtest/gtest.h>
#include <zlib.h>

#include <QImage>
#include <cstring>
#include <functional>
#include <stdexcept>

#include "fastbmp/pngfile.h"
#include "tests/support/pngwriter.h"
#include "tests/support/testsupport.h"

namespace {

// Tests both directions of the PNG code against an independent party: EncodePng's output is read
// back through QImage, and DecodePng is fed files that MakePng writes from a PngLayout. The
// decoding half derives its expected pixels from the same layout that produced the file, so sample
// order and widening rules here must match what DecodePng does. Damaged files start from one small
// sound picture, which is cut, has a byte flipped, or is split into chunks, edited and joined
// again.
QImage Decode(const std::vector<uint8_t>& bytes)
{
    return QImage::fromData(bytes.data(), static_cast<int>(bytes.size()), "PNG");
}

// The three pictures share the same six pixel positions, so one loop can check them all. Values
// are built as base + i, which makes each expected colour computable from the position alone:
// pixel 4 is (14, 104, 204), at x = 1, y = 1.
TEST(EncodePng, EachColourKindReadsBackPixelForPixel)
{
    // 3 x 2 pictures whose every pixel differs, so a row or channel mix-up shows.
    PngPicture rgb{3, 2, PngColor::Rgb, {}, {}};
    PngPicture rgba{3, 2, PngColor::Rgba, {}, {}};
    PngPicture indexed{3, 2, PngColor::Indexed, {}, {}};
    for (int i = 0; i < 6; ++i) {
        const uint8_t r = static_cast<uint8_t>(10 + i), g = static_cast<uint8_t>(100 + i), b = static_cast<uint8_t>(200 + i);
        rgb.pixels.insert(rgb.pixels.end(), {r, g, b});
        // Alpha runs 0, 40 ... 200. Pixel 0 is fully transparent but must still come back as (10,
        // 100, 200), so colour may not be multiplied by alpha on the way.
        rgba.pixels.insert(rgba.pixels.end(), {r, g, b, static_cast<uint8_t>(40 * i)});
        // Indexes run backwards, 5 down to 0, so an index cannot be mistaken for the pixel's
        // position.
        indexed.pixels.push_back(static_cast<uint8_t>(5 - i));
    }
    for (int i = 0; i < 256; ++i)
        indexed.palette.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i / 2)});

    const QImage a = Decode(EncodePng(rgb));
    const QImage b = Decode(EncodePng(rgba));
    const QImage c = Decode(EncodePng(indexed));
    ASSERT_EQ(a.size(), QSize(3, 2));
    ASSERT_EQ(b.size(), QSize(3, 2));
    ASSERT_EQ(c.size(), QSize(3, 2));
    EXPECT_FALSE(a.hasAlphaChannel());
    EXPECT_EQ(c.format(), QImage::Format_Indexed8);
    // All 256 entries are expected although the pixels use only six of them: the encoder must not
    // trim the palette.
    EXPECT_EQ(c.colorCount(), 256);
    for (int i = 0; i < 6; ++i) {
        const int x = i % 3, y = i / 3;
        EXPECT_EQ(a.pixel(x, y), qRgb(10 + i, 100 + i, 200 + i)) << i;
        EXPECT_EQ(b.pixel(x, y), qRgba(10 + i, 100 + i, 200 + i, 40 * i)) << i;
        EXPECT_EQ(c.pixelIndex(x, y), 5 - i) << i;
        EXPECT_EQ(c.color(5 - i), qRgb(5 - i, 255 - (5 - i), (5 - i) / 2)) << i;
    }
}

TEST(EncodePng, RefusesPicturesWhoseBuffersDoNotFit)
{
    // 4 x 4 RGB needs 48 bytes, so 47 is the closest miss.
    EXPECT_EQ(ErrorTextOf([] { EncodePng(PngPicture{4, 4, PngColor::Rgb, std::vector<uint8_t>(47), {}}); }),
              "Picture pixels do not fill its size");
    // An empty buffer does fill 0 x 4 pixels exactly, so a size comparison alone would let this
    // through; it needs its own refusal.
    EXPECT_EQ(ErrorTextOf([] { EncodePng(PngPicture{0, 4, PngColor::Rgb, {}, {}}); }),
              "Cannot write a picture of no pixels");
    // Size and pixel buffer agree here, which leaves the empty palette as the only reason to
    // refuse.
    EXPECT_EQ(ErrorTextOf([] { EncodePng(PngPicture{1, 1, PngColor::Indexed, {0}, {}}); }),
              "A paletted picture needs 1 to 256 palette entries");
}

} // namespace

namespace {

// 5 x 3 pictures: an odd width, so packed rows of 1, 2 and 4 bits end
// inside a byte; every sample differs from its neighbours.
constexpr int kW = 5, kH = 3;

int ChannelsOf(int colorType) { return colorType == 0 || colorType == 3 ? 1 : colorType == 4 ? 2 : colorType == 2 ? 3 : 4; }

// The product wraps in 32 unsigned bits, then the mask keeps as many low bits as the depth has.
// For i = 1 the shifted product ends in 0xF3, which gives 243 at 8 bits, 3 at 4 bits and 1 at 1
// bit.
uint16_t SampleAt(int i, int bitDepth) { return uint16_t((i * 2654435761u >> 7) & ((1u << bitDepth) - 1)); }

// Samples are listed row by row with a pixel's channels together, also for interlaced files, so
// the expectation is the same either way. The palette stays empty; a caller that asks for colour
// type 3 has to fill it before writing the file.
PngLayout Layout(int colorType, int bitDepth, bool interlaced)
{
    PngLayout s{kW, kH, colorType, bitDepth, interlaced, {}, {}, {}};
    for (int i = 0; i < kW * kH * ChannelsOf(colorType); ++i)
        s.samples.push_back(SampleAt(i, bitDepth));
    return s;
}

// A sample as an 8-bit value: narrow ones by repeating their bits, 16-bit
// ones by their top byte.
uint8_t Widen(uint16_t v, int bitDepth)
{
    // The factors repeat the bit pattern and map the top value to 255: 3 * 85 and 15 * 17 are both
    // 255, and a 2-bit 2 becomes 170.
    switch (bitDepth) {
    case 1:
        return v ? 255 : 0;
    case 2:
        return uint8_t(v * 85);
    case 4:
        return uint8_t(v * 17);
    case 16:
        return uint8_t(v >> 8);
    default:
        return uint8_t(v);
    }
}

// Grey is written three times and colour channels once each. With 2 or 4 channels the last one is
// alpha; it is stepped over by the channel count but never copied.
std::vector<uint8_t> ExpectedRgb(const PngLayout& s)
{
    const int channels = ChannelsOf(s.colorType);
    std::vector<uint8_t> rgb;
    for (int p = 0; p < kW * kH; ++p) {
        const uint16_t* px = &s.samples[size_t(p * channels)];
        if (channels <= 2)
            rgb.insert(rgb.end(), 3, Widen(px[0], s.bitDepth));
        else
            for (int c = 0; c < 3; ++c)
                rgb.push_back(Widen(px[c], s.bitDepth));
    }
    return rgb;
}

TEST(DecodePng, EveryColourTypeAndDepthGivesEightBitRgbWithoutAlpha)
{
    struct Case {
        const char* name;
        int colorType, bitDepth;
    };
    const Case cases[] = {
        {"grey 1", 0, 1},  {"grey 2", 0, 2},        {"grey 4", 0, 4},         {"grey 8", 0, 8},
        {"grey 16", 0, 16}, {"grey + alpha 8", 4, 8}, {"grey + alpha 16", 4, 16}, {"RGB 8", 2, 8},
        {"RGB 16", 2, 16},  {"RGBA 8", 6, 8},        {"RGBA 16", 6, 16},
    };
    // Each kind runs plain and interlaced with identical samples, so a fault in putting the passes
    // together shows as a pixel difference.
    for (const Case& c : cases)
        for (bool interlaced : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (interlaced ? ", interlaced" : ""));
            const PngLayout layout = Layout(c.colorType, c.bitDepth, interlaced);
            const PngPicture p = DecodePng(MakePng(layout));
            EXPECT_EQ(p.width, kW);
            EXPECT_EQ(p.height, kH);
            EXPECT_EQ(p.color, PngColor::Rgb);
            EXPECT_TRUE(p.palette.empty());
            EXPECT_EQ(p.pixels, ExpectedRgb(layout));
        }
}

TEST(DecodePng, SixteenBitSamplesKeepTheirTopByteUnrounded)
{
    // 0x12FF would round to 0x13; 0xFF80 to 0x100.
    PngLayout s{2, 1, 2, 16, false, {0x12FF, 0x0080, 0xFF80, 0x0001, 0xFFFF, 0x7FFF}, {}, {}};
    // Six samples make two RGB pixels. Both 0xFF80 and 0xFFFF give 0xFF, and 0x7FFF gives 0x7F
    // where rounding would give 0x80.
    EXPECT_EQ(DecodePng(MakePng(s)).pixels, (std::vector<uint8_t>{0x12, 0x00, 0xFF, 0x00, 0xFF, 0x7F}));
}

TEST(DecodePng, PalettedFilesKeepTheirIndexesAndPaletteAsListed)
{
    struct Case {
        const char* name;
        int bitDepth;
        size_t paletteSize;
        bool interlaced;
    };
    const Case cases[] = {
        {"1 bit", 1, 2, false},         {"2 bits", 2, 4, true},          {"4 bits", 4, 16, false},
        {"8 bits, full", 8, 256, true}, {"8 bits, short", 8, 3, false}, {"4 bits, short", 4, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PngLayout s = Layout(3, c.bitDepth, c.interlaced);
        for (size_t i = 0; i < c.paletteSize; ++i)
            s.palette.push_back({uint8_t(i), uint8_t(255 - i), uint8_t(i * 3)});
        // Two entries, because the smallest palette tested has two colours and the transparency
        // list may not be longer than the palette.
        s.trns = {0, 128};  // transparency does not change an index
        const PngPicture p = DecodePng(MakePng(s));
        EXPECT_EQ(p.color, PngColor::Indexed);
        // A short palette must come back with its own length, such as 3 entries at 8 bits, and not
        // padded to 256.
        EXPECT_EQ(p.palette, s.palette);
        // Indexes past a short palette stay as they are.
        EXPECT_EQ(p.pixels, std::vector<uint8_t>(s.samples.begin(), s.samples.end()));
    }
}

// A valid 4 x 4 RGB file to damage.
std::vector<uint8_t> Sound()
{
    PngLayout s{4, 4, 2, 8, false, {}, {}, {}};
    for (int i = 0; i < 48; ++i)
        s.samples.push_back(uint16_t(i * 5));
    return MakePng(s);
}

// Gives the sound file with its chunks changed by the callback. The tests that expect a reason
// other than a checksum rely on JoinPng writing checksums that fit the edited data.
std::vector<uint8_t> Edited(const std::function<void(std::vector<PngChunk>&)>& edit)
{
    std::vector<PngChunk> chunks = SplitPng(Sound());
    edit(chunks);
    return JoinPng(chunks);
}

// Returns a reference into the vector, so it holds only until chunks are added or removed. A type
// that is not there throws, which makes a mistyped name fail the test instead of leaving the file
// undamaged.
PngChunk& Chunk(std::vector<PngChunk>& chunks, const char* type)
{
    for (PngChunk& c : chunks)
        if (c.type == type)
            return c;
    throw std::invalid_argument(type);
}

std::vector<uint8_t> Deflated(const std::vector<uint8_t>& raw)
{
    // compressBound gives the largest size the result can take; compress then puts the real length
    // into size, and the buffer is trimmed to it.
    uLongf size = compressBound(uLong(raw.size()));
    std::vector<uint8_t> out(size);
    compress(out.data(), &size, raw.data(), uLong(raw.size()));
    out.resize(size);
    return out;
}

void PutBe32(std::vector<uint8_t>& d, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        d[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}

TEST(DecodePng, DamagedFilesAreRefusedWithAReason)
{
    const std::vector<uint8_t> sound = Sound();
    auto cut = [&](size_t n) { return std::vector<uint8_t>(sound.begin(), sound.begin() + long(n)); };
    // Finds the offset just past the first IDAT chunk. The signature takes 8 bytes and each chunk
    // 12 besides its data (length, type, checksum), so IHDR with its 13 bytes ends at 33.
    auto idatEnd = [&] {
        size_t at = 8;
        for (const PngChunk& c : SplitPng(sound)) {
            at += 12 + c.data.size();
            if (c.type == "IDAT")
                return at;
        }
        return at;
    }();
    std::vector<uint8_t> badCrc = sound;
    // 8 bytes of signature, 8 of length and type and 13 of data put the first checksum byte at 29.
    // The byte is changed in the finished file, since joining chunks would not leave a wrong
    // checksum.
    badCrc[8 + 8 + 13] ^= 1;  // the checksum of IHDR

    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        const char* error;  // the start of the text
    };
    // IHDR holds the width in bytes 0 to 3, the height in 4 to 7, then bit depth at 8, colour type
    // at 9 and interlacing at 12. A 4 x 4 RGB row unpacks to 13 bytes, one filter byte and 12 of
    // pixels, so 26 zero bytes make two rows.
    const Case cases[] = {
        {"not a PNG", {'B', 'M', 0, 0}, "Not a PNG file"},
        {"signature only", cut(8), "Read beyond end of file"},
        {"cut inside the header", cut(20), "Read beyond end of file"},
        {"cut inside the pixel data", cut(idatEnd - 10), "Read beyond end of file"},
        {"no end chunk", cut(idatEnd), "Read beyond end of file"},
        {"header checksum wrong", badCrc, "Damaged PNG file (IHDR: CRC error)"},
        {"bit depth 3", Edited([](auto& c) { Chunk(c, "IHDR").data[8] = 3; }), "Damaged PNG file ("},
        {"width 0", Edited([](auto& c) { PutBe32(Chunk(c, "IHDR").data, 0, 0); }), "Damaged PNG file ("},
        {"paletted without a palette", Edited([](auto& c) { Chunk(c, "IHDR").data[9] = 3; }), "Damaged PNG file ("},
        {"pixel data not deflate", Edited([](auto& c) { Chunk(c, "IDAT").data = {1, 2, 3, 4, 5, 6}; }),
         "Damaged PNG file ("},
        {"two rows of four", Edited([](auto& c) { Chunk(c, "IDAT").data = Deflated(std::vector<uint8_t>(26, 0)); }),
         "Damaged PNG file ("},
        {"unknown filter", Edited([](auto& c) {
             std::vector<uint8_t> raw(52, 0);
             // Byte 13 is the filter byte of the second row; PNG defines filters 0 to 4 only.
             raw[13] = 9;
             Chunk(c, "IDAT").data = Deflated(raw);
         }),
         "Damaged PNG file ("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = ErrorTextOf([&] { DecodePng(c.file); });
        // Only the start is compared, so where the expected text stops at the bracket the reason
        // inside may have any wording.
        EXPECT_EQ(text.substr(0, std::strlen(c.error)), c.error) << text;
    }
}

TEST(DecodePng, HugeSidesThatTheDataCannotFillAreRefusedWithoutTheirMemory)
{
    // 100000 x 100000: 30 GB of pixels, claimed by a few hundred bytes.
    for (bool interlaced : {false, true}) {
        SCOPED_TRACE(interlaced ? "interlaced" : "row by row");
        // Only the header changes; the pixel data is still that of 4 x 4 pixels. Interlaced files
        // get their own round because a row's pixels are spread over several passes, which a
        // decoder has to handle differently from plain rows.
        const std::vector<uint8_t> file = Edited([&](auto& c) {
            PutBe32(Chunk(c, "IHDR").data, 0, 100000);
            PutBe32(Chunk(c, "IHDR").data, 4, 100000);
            Chunk(c, "IHDR").data[12] = interlaced ? 1 : 0;
        });
        EXPECT_EQ(ErrorTextOf([&] { DecodePng(file); }), "Damaged PNG file (Not enough image data)");
    }
}

} // namespace
