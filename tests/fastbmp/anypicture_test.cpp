// JPEG and TGA pictures beside BMP and PNG: told apart by content (the name
// helps only where the content cannot), loaded by the converter exactly as
// the 24-bit BMP of the same pixels, and read as red-green-blue pixels as
// they look.
#include <gtest/gtest.h>

#include <string>

#include "fastbmp/anypicture.h"
#include "fastbmp/fast256.h"
#include "fastbmp/jpegfile.h"
#include "platform/ioerror.h"
#include "tests/support/bmpwriter.h"
#include "tests/support/jpegwriter.h"
#include "tests/support/picturecheck.h"
#include "tests/support/pngwriter.h"
#include "tests/support/testsupport.h"
#include "tests/support/tgawriter.h"

namespace {

// `colours` distinct colours or fewer, spread over the picture (0xRRGGBB).
uint32_t Spread(int x, int y, int width, uint32_t colours)
{
    // The pixel's running number modulo `colours` limits how many colours there are. The
    // multiplier is odd, so remainders that differ still differ in the low 24 bits, and the
    // colours stay distinct while being scattered over the whole range.
    return (uint32_t(y * width + x) % colours * 2654435761u) & 0xFFFFFF;
}

// Calls `color` row by row from the top left. The high byte is masked off, so a callback may
// return colours with alpha.
std::vector<uint32_t> Pixels(int w, int h, const std::function<uint32_t(int, int)>& color)
{
    std::vector<uint32_t> out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out.push_back(color(x, y) & 0xFFFFFF);
    return out;
}

// Both pictures start from the same marked state, so the comparison also covers what a load leaves
// untouched, not just the pixels it writes.
TEST(PictureImport, TgaAndJpegLoadAsTheTwentyFourBitBmpOfTheirPixels)
{
    constexpr int W = 32, H = 16;
    // The picture has 32 x 16 = 512 pixels. With 37 the colours fit a palette of 256; with 4096
    // the modulo never bites, and all 512 pixels differ, which is too many for one.
    for (uint32_t colours : {37u, 4096u}) {  // the exact palette, then the colour cube
        SCOPED_TRACE(std::to_string(colours) + " colours");
        auto color = [colours](int x, int y) { return 0xFF000000u | Spread(x, y, W, colours); };
        std::vector<std::pair<std::string, std::vector<uint8_t>>> tgas;
        tgas.emplace_back("24 bits, bottom row first", MakeTga(TrueColorTga(W, H, 24, false, color)));
        TgaLayout rle = TrueColorTga(W, H, 24, true, color);
        // Type 10 is the run-length form of true colour; the layout comes from the same helper as
        // the uncompressed one, so the type is set here.
        rle.imageType = 10;
        tgas.emplace_back("24 bits run-length, top row first", MakeTga(rle));
        // Alpha varies and is dropped, as a PNG's is.
        tgas.emplace_back("32 bits", MakeTga(TrueColorTga(W, H, 32, false, [&](int x, int y) {
                              // Alpha runs from 0 in the first column to 31 * 8 = 248 in the last.
                              return uint32_t(x * 8) << 24 | (color(x, y) & 0xFFFFFF);
                          })));
        for (const auto& [what, file] : tgas) {
            SCOPED_TRACE(what);
            TFast256 fromTga = MarkedPicture();
            TFast256 fromBmp = MarkedPicture();
            fromTga.LoadPictureBytes(file);
            fromBmp.LoadBmpBytes(MakeBmp24(W, H, Pixels(W, H, color)));
            ExpectSamePicture(fromTga, fromBmp);
        }
        // A JPEG's pixels are what its decoding gives; the reduction is the same.
        const std::vector<uint8_t> jpeg = MakeJpeg(RgbJpeg(W, H, color));
        // JPEG is lossy, so the reference BMP is built from the decoder's own output instead of
        // from `color`. This checks the steps after decoding, not how close the decoding comes to
        // the source.
        const JpegPicture decoded = DecodeJpeg(jpeg);
        std::vector<uint32_t> rgb;
        for (size_t i = 0; i < decoded.rgb.size(); i += 3)
            rgb.push_back(uint32_t(decoded.rgb[i]) << 16 | uint32_t(decoded.rgb[i + 1]) << 8 | decoded.rgb[i + 2]);
        TFast256 fromJpeg = MarkedPicture();
        TFast256 fromBmp = MarkedPicture();
        fromJpeg.LoadPictureBytes(jpeg);
        fromBmp.LoadBmpBytes(MakeBmp24(W, H, rgb));
        SCOPED_TRACE("JPEG");
        ExpectSamePicture(fromJpeg, fromBmp);
    }
}

TEST(PictureImport, AColourMappedTgaKeepsItsColoursExactly)
{
    TgaLayout s;
    s.imageType = 1;
    s.width = 8;
    s.height = 2;
    s.bitsPerPixel = 8;
    s.colorMap = true;
    s.mapLength = 3;
    s.mapBytes = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x90};  // blue, green, red
    // Two rows of eight indexes into the three-entry map, the second starting at 2, 2, 2, 2.
    s.pixels = {0, 1, 2, 0, 1, 2, 0, 1, 2, 2, 2, 2, 1, 1, 1, 0};
    TFast256 picture = MarkedPicture();
    picture.LoadPictureBytes(MakeTga(s));
    ASSERT_EQ(picture.Width, 8);
    // Bottom row first in the file: the top row is the second one stored.
    std::vector<uint32_t> top;
    for (int x = 0; x < 8; ++x) {
        // Colours are looked up through the palette, so the test does not depend on which entry
        // each colour was given.
        const BgrQuad& c = picture.Palette[picture.Row(0)[x]];
        top.push_back(uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b);
    }
    // Index 2 is the map bytes 70 80 90, blue first, hence 0x908070.
    EXPECT_EQ(top, (std::vector<uint32_t>{0x908070, 0x908070, 0x908070, 0x908070, 0x605040, 0x605040, 0x605040,
                                         0x302010}));
    // The map has three colours, so entry 3 is the first that must keep its marked green.
    EXPECT_EQ(picture.Palette[3].g, 0x55) << "entries past the picture's colours are kept";
}

// This is the function that takes the file's content and a name, not the one that picks an export
// format from a name alone. Recognised content wins over any extension; otherwise the extension
// decides, in either case of letters, and BMP is the fallback. A dot in a folder's name must not
// count as an extension.
TEST(PictureFormatOf, ContentFirstThenTheName)
{
    const std::vector<uint8_t> tga = MakeTga(TrueColorTga(2, 2, 24, false, [](int, int) { return 0u; }));
    const std::vector<uint8_t> png = MakePng(PngLayout{2, 2, 0, 8, false, {0, 1, 2, 3}, {}, {}});
    const std::vector<uint8_t> bmp = MakeBmp24(2, 2, {0, 1, 2, 3});
    const std::vector<uint8_t> jpeg = MakeJpeg(RgbJpeg(2, 2, [](int, int) { return 0u; }));
    std::vector<uint8_t> oddTga = tga;  // a header LooksLikeTga does not take
    // Byte 16 of a TGA header is the bits per pixel, and 17 is no usual depth.
    oddTga[16] = 17;
    const std::vector<uint8_t> text = {'h', 'e', 'l', 'l', 'o'};
    const struct {
        const char* what;
        std::vector<uint8_t> file;
        std::string name;
        PictureFormat format;
    } cases[] = {
        {"a PNG named .tga", png, "skin.tga", PictureFormat::Png},
        {"a JPEG named .png", jpeg, "skin.png", PictureFormat::Jpeg},
        {"a BMP named .jpg", bmp, "skin.JPG", PictureFormat::Bmp},
        {"a TGA without a name", tga, "", PictureFormat::Tga},
        {"a TGA named .png", tga, "skin.png", PictureFormat::Tga},
        {"an odd TGA named .TGA", oddTga, "skin.TGA", PictureFormat::Tga},
        {"an odd TGA without a name", oddTga, "", PictureFormat::Bmp},
        {"text named .jpeg", text, "a/b.c/skin.jpeg", PictureFormat::Jpeg},
        {"text named .png", text, "skin.png", PictureFormat::Png},
        {"text in a folder named .png", text, "pictures.png/skin", PictureFormat::Bmp},
        {"text without a name", text, "", PictureFormat::Bmp},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PictureFormatOf(c.file, c.name), c.format) << c.what;
}

TEST(DecodePicture, AFileThatNoDecoderTakesGetsTheErrorOfItsName)
{
    // The third byte, 't', is 116 and sits where a TGA header keeps its image type, which is the
    // number in the last case's error. The text is 20 bytes long, so it covers the whole 18-byte
    // header.
    const std::vector<uint8_t> text = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e', '!', '!',
                                       '!', '!', '!', '!', '!'};
    const struct {
        std::string name;
        std::string error;
    } cases[] = {
        {"skin.jpg", "Not a JPEG file"},
        {"skin.png", "Not a PNG file"},
        {"skin.bmp", "Not a BMP file"},
        {"skin", "Not a BMP file"},
        {"skin.tga", "Unsupported TGA format (image type 116)"},
    };
    // All three entry points must report the same text, and the one that loads into a picture must
    // leave it as it was.
    for (const auto& c : cases) {
        EXPECT_EQ(ErrorTextOf([&] { DecodePicture(text, c.name); }), c.error) << c.name;
        EXPECT_EQ(ErrorTextOf([&] { DecodeRgbPicture(text, c.name); }), c.error) << c.name;
        TFast256 picture = MarkedPicture();
        EXPECT_EQ(ErrorTextOf([&] { picture.LoadPictureBytes(text, c.name); }), c.error) << c.name;
        ExpectSamePicture(picture, MarkedPicture());
    }
}

TEST(DecodeRgbPicture, EveryFormatGivesThePixelsAsTheyLook)
{
    constexpr int W = 8, H = 4;
    auto color = [](int x, int y) { return QuadrantColor(x, y, W, H) & 0xFFFFFF; };
    const std::vector<uint32_t> expected = Pixels(W, H, color);

    BmpLayout indexed;  // a short colour table: indexes past it are black
    indexed.width = W;
    indexed.height = H;
    indexed.colorsUsed = 4;
    indexed.table = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    // Turns each colour into its place in the table: red 0, green 1, blue 2, anything else 3.
    for (uint32_t c : expected)
        indexed.pixels.push_back(c == 0xFF0000 ? 0 : c == 0x00FF00 ? 1 : c == 0x0000FF ? 2 : 3);
    // Built before the first index is changed further down, so this file holds only indexes within
    // the table.
    std::vector<uint8_t> indexedBmp = MakeBmp(indexed);
    // Colour type 2 at 8 bits: three samples for each pixel, red first.
    PngLayout rgbPng{W, H, 2, 8, false, {}, {}, {}};
    for (uint32_t c : expected)
        rgbPng.samples.insert(rgbPng.samples.end(), {uint16_t(c >> 16), uint16_t((c >> 8) & 0xFF), uint16_t(c & 0xFF)});

    const struct {
        const char* what;
        std::vector<uint8_t> file;
        int tolerance;
    } cases[] = {
        {"a 24-bit BMP", MakeBmp24(W, H, expected), 0},
        {"an 8-bit BMP", indexedBmp, 0},
        {"an RGB PNG", MakePng(rgbPng), 0},
        {"a 24-bit TGA", MakeTga(TrueColorTga(W, H, 24, false, color)), 0},
        {"a 32-bit TGA stored top row first", MakeTga(TrueColorTga(W, H, 32, true, color)), 0},
        {"a JPEG", MakeJpeg(RgbJpeg(W, H, color)), 24},  // the coding blurs the quadrants' edges
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const RgbImage image = DecodeRgbPicture(c.file);
        ASSERT_EQ(image.width, W);
        ASSERT_EQ(image.height, H);
        ASSERT_EQ(image.rgb.size(), size_t(W) * H * 3);
        // The shift picks the channel: 16 for red, 8 for green, 0 for blue. The size was asserted
        // above, so the indexing stays within the buffer.
        for (size_t i = 0; i < expected.size(); ++i)
            for (int ch = 0; ch < 3; ++ch)
                ASSERT_NEAR(image.rgb[i * 3 + size_t(ch)], (expected[i] >> (16 - 8 * ch)) & 0xFF, c.tolerance)
                    << "pixel " << i << " channel " << ch;
    }

    // Index 9 lies past the four-entry table. The first pixel must turn black while its neighbour,
    // still index 0, stays red.
    indexed.pixels[0] = 9;
    const RgbImage past = DecodeRgbPicture(MakeBmp(indexed));
    EXPECT_EQ((std::vector<uint8_t>(past.rgb.begin(), past.rgb.begin() + 6)),
              (std::vector<uint8_t>{0, 0, 0, 0xFF, 0, 0}));
}

} // namespace
