// PNG pictures in TFast256: a PNG loads exactly as the BMP of the same
// pixels does, round trips through PNG and WAL lose nothing, and a PNG that
// cannot be read leaves the picture as it was.
#include <gtest/gtest.h>

#include <string>

#include "qorwal/walfile.h"
#include "fastbmp/fast256.h"
#include "fastbmp/pngfile.h"
#include "platform/ioerror.h"
#include "tests/support/bmpwriter.h"
#include "tests/support/picturecheck.h"
#include "tests/support/pngwriter.h"
#include "tests/support/testsupport.h"

namespace {

int Channels(int colorType) { return colorType == 0 || colorType == 3 ? 1 : colorType == 4 ? 2 : colorType == 2 ? 3 : 4; }

// A picture of `colours` distinct colours or fewer (when the depth cannot
// hold so many), as PNG samples of the given kind, and the 0xRRGGBB values
// that a 24-bit BMP of the same pixels holds.
struct SamePixels {
    PngLayout png;
    std::vector<uint32_t> rgb;
};

SamePixels Picture(int colorType, int bitDepth, int w, int h, uint32_t colours)
{
    SamePixels out{PngLayout{w, h, colorType, bitDepth, false, {}, {}, {}}, {}};
    const int channels = Channels(colorType);
    const uint32_t top = (1u << bitDepth) - 1;
    for (int p = 0; p < w * h; ++p) {
        const uint32_t colour = uint32_t(p) % colours * 2654435761u;
        uint32_t rgb = 0;
        for (int c = 0; c < channels; ++c) {
            const bool alpha = (channels == 2 && c == 1) || c == 3;
            uint32_t v = (colour >> (8 * c + 3)) & top;
            if (alpha)
                v = uint32_t(p * 37) & top;  // alpha varies too, and is ignored
            out.png.samples.push_back(uint16_t(v));
            if (alpha)
                continue;
            const uint8_t eight = bitDepth == 16  ? uint8_t(v >> 8)
                                  : bitDepth == 8 ? uint8_t(v)
                                                  : uint8_t(v * 255 / top);  // 1, 2, 4 bits repeated
            if (channels <= 2)
                rgb = uint32_t(eight) * 0x010101u;
            else
                rgb |= uint32_t(eight) << (16 - 8 * c);
        }
        out.rgb.push_back(rgb);
    }
    return out;
}

TEST(PngImport, EachColourTypeLoadsAsTheTwentyFourBitBmpOfItsPixels)
{
    struct Case {
        const char* name;
        int colorType, bitDepth;
        uint32_t colours;
        std::vector<uint16_t> transparent;
    };
    // A few colours take the exact palette; more than 256 the colour cube.
    // A transparent colour (tRNS) is ignored as alpha is.
    const Case cases[] = {
        {"grey 1 bit", 0, 1, 2, {}},          {"grey 2 bits, a transparent grey", 0, 2, 4, {1}},
        {"grey 4 bits", 0, 4, 16, {}},        {"grey 8 bits", 0, 8, 200, {}},
        {"grey 16 bits", 0, 16, 1000, {700}}, {"grey + alpha 8", 4, 8, 100, {}},
        {"grey + alpha 16", 4, 16, 256, {}},  {"RGB 8, few colours", 2, 8, 37, {}},
        {"RGB 8, many colours", 2, 8, 4096, {1, 2, 3}}, {"RGB 16, many colours", 2, 16, 4096, {}},
        {"RGBA 8", 6, 8, 300, {}},            {"RGBA 16", 6, 16, 17, {}},
    };
    for (const Case& c : cases)
        for (bool interlaced : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (interlaced ? ", interlaced" : ""));
            SamePixels same = Picture(c.colorType, c.bitDepth, 64, 32, c.colours);
            same.png.interlaced = interlaced;
            same.png.trns = c.transparent;
            const std::vector<uint8_t> png = MakePng(same.png);
            const std::string chunks(png.begin(), png.end());
            EXPECT_EQ(chunks.find("tRNS") != std::string::npos, !c.transparent.empty());
            TFast256 fromPng = MarkedPicture();
            TFast256 fromBmp = MarkedPicture();
            fromPng.LoadPictureBytes(png);
            fromBmp.LoadBmpBytes(MakeBmp24(64, 32, same.rgb));
            ExpectSamePicture(fromPng, fromBmp);
        }
}

TEST(PngImport, PalettedFilesLoadAsTheEightBitBmpOfTheirTableAndIndexes)
{
    struct Case {
        const char* name;
        int bitDepth;
        size_t paletteSize;
    };
    // A short palette fills only its entries, as a short colour table does.
    const Case cases[] = {
        {"1 bit", 1, 2},   {"2 bits", 2, 4},        {"2 bits, short", 2, 3},
        {"4 bits", 4, 16}, {"8 bits", 8, 256},      {"8 bits, short", 8, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PngLayout png{8, 4, 3, c.bitDepth, false, {}, {}, {}};
        BmpLayout bmp;
        bmp.width = 8;
        bmp.height = 4;
        bmp.colorsUsed = uint32_t(c.paletteSize);
        for (size_t i = 0; i < c.paletteSize; ++i) {
            png.palette.push_back({uint8_t(i * 5), uint8_t(255 - i), uint8_t(i ^ 0x5A)});
            bmp.table.push_back(uint32_t(uint8_t(i * 5)) << 16 | uint32_t(255 - i) << 8 | uint32_t(i ^ 0x5A));
        }
        for (uint32_t i = 0; i < 32; ++i) {
            // Some indexes lie past a short palette; both keep them.
            const uint16_t index = uint16_t((i * 7) & ((1u << c.bitDepth) - 1));
            png.samples.push_back(index);
            bmp.pixels.push_back(index);
        }
        TFast256 fromPng = MarkedPicture();
        TFast256 fromBmp = MarkedPicture();
        fromPng.LoadPictureBytes(MakePng(png));
        fromBmp.LoadBmpBytes(MakeBmp(bmp));
        ExpectSamePicture(fromPng, fromBmp);
    }
}

TEST(PngImport, ContentNotTheNameDecidesTheFormat)
{
    const std::string dir = ScratchDir("pngbyname");
    SamePixels same = Picture(2, 8, 4, 4, 5);
    WriteBytes(dir + "/really-a-png.bmp", MakePng(same.png));
    WriteBytes(dir + "/really-a-bmp.png", MakeBmp24(4, 4, same.rgb));
    TFast256 a = MarkedPicture(), b = MarkedPicture();
    a.LoadPicture(dir + "/really-a-png.bmp");
    b.LoadPicture(dir + "/really-a-bmp.png");
    ExpectSamePicture(a, b);
    EXPECT_EQ(ErrorTextOf([&] { b.LoadPictureBytes(std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'}); }), "Not a BMP file");
}

TEST(PngImport, AFileThatCannotBeReadLeavesThePictureAsItWas)
{
    const std::vector<uint8_t> sound = MakePng(Picture(2, 8, 16, 16, 300).png);
    for (size_t keep : {size_t(8), size_t(40), sound.size() / 2, sound.size() - 1}) {
        SCOPED_TRACE(keep);
        TFast256 p = MarkedPicture();
        EXPECT_THROW(p.LoadPictureBytes(std::vector<uint8_t>(sound.begin(), sound.begin() + long(keep))), QorError);
        ExpectSamePicture(p, MarkedPicture());
    }
}

TEST(PngExport, HoldsAllEntriesAndIndexesSoRoundTripsLoseNothing)
{
    TFast256 wal = MarkedPicture();
    wal.SetSize(16, 8);
    for (size_t i = 0; i < wal.Pixels.size(); ++i)
        wal.Pixels[i] = uint8_t(i * 13);
    for (size_t i = 0; i < 256; ++i)
        wal.Palette[i] = BgrQuad{uint8_t(i), uint8_t(i * 3), uint8_t(255 - i), 0};

    // The PNG itself: 8-bit paletted, all 256 entries, the indexes as they are.
    const PngPicture png = DecodePng(wal.PngBytes());
    EXPECT_EQ(png.color, PngColor::Indexed);
    ASSERT_EQ(png.palette.size(), 256u);
    EXPECT_EQ(png.palette[7], (std::array<uint8_t, 3>{248, 21, 7}));
    EXPECT_EQ(png.pixels, wal.Pixels);

    // WAL -> PNG -> WAL gives the same file.
    const std::vector<uint8_t> walFile = WalBytes("t.wal", wal);
    TFast256 read;
    ReadWalBytes(walFile, read);
    TFast256 viaPng;
    viaPng.LoadPictureBytes(read.PngBytes());
    EXPECT_EQ(WalBytes("t.wal", viaPng), walFile);

    // PNG -> WAL -> PNG gives the same picture.
    TFast256 fromPng;
    fromPng.LoadPictureBytes(wal.PngBytes());
    TFast256 back;
    ReadWalBytes(WalBytes("t.wal", fromPng), back);
    const PngPicture again = DecodePng(back.PngBytes());
    EXPECT_EQ(again.palette, png.palette);
    EXPECT_EQ(again.pixels, png.pixels);

    const std::string path = ScratchDir("pngsave") + "/out.png";
    wal.SavePng(path);
    EXPECT_EQ(ReadBytes(path), wal.PngBytes());
    TFast256 empty;
    EXPECT_THROW(empty.PngBytes(), QorError);
}

} // namespace
