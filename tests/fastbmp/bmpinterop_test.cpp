// Reading BMP files that other encoders write: ImageMagick's (when it is
// installed) and the toolkit's own, each checked against the toolkit's decoder.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fastbmp/fast256.h"
#include "platform/ioerror.h"
#include "tests/support/picturecheck.h"
#include "tests/support/testsupport.h"

namespace {

// Packs a palette entry as 0xRRGGBB and drops its reserved byte, so it compares directly with
// Pattern's values and with QImage pixels once their alpha is masked off.
uint32_t Colour(const BgrQuad& q) { return uint32_t(q.r) << 16 | uint32_t(q.g) << 8 | q.b; }

// Turns the outcome into text: a refused file gives the QorError message, a success gives
// "(loaded)", so a mismatch shows what happened. Other exception types pass through. The caller
// keeps the picture and can check it afterwards.
std::string LoadError(const std::vector<uint8_t>& bytes, TFast256& picture)
{
    try {
        picture.LoadBmpBytes(bytes);
    } catch (const QorError& e) {
        return e.what();
    }
    return "(loaded)";
}

// Files written by encoders other than ours.

std::string ConvertTool()
{
    for (const char* path : {"/usr/bin/convert", "/usr/bin/convert-im6.q16"})
        if (std::filesystem::exists(path))
            return path;
    // An empty path means no tool was found; the test takes that as its reason to skip.
    return {};
}

// A P6 picture of the given 0xRRGGBB colours.
void WritePpm(const std::string& path, int w, int h, const std::vector<uint32_t>& rgb)
{
    // The newline after 255 is the single separator P6 allows before the raw samples, and a
    // maximum of 255 means one byte per sample.
    std::string head = "P6 " + std::to_string(w) + " " + std::to_string(h) + " 255\n";
    std::vector<uint8_t> bytes(head.begin(), head.end());
    for (uint32_t v : rgb)
        bytes.insert(bytes.end(), {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
    WriteBytes(path, bytes);
}

std::vector<uint32_t> Pattern(int w, int h, const std::vector<uint32_t>& colours)
{
    std::vector<uint32_t> out;
    // Adding the row number i / w shifts the sequence from row to row. With w = 7 and two colours,
    // pixel 0 takes colour 0 and pixel 7 takes (49 + 1) % 2 = 0; without the shift it would take
    // 1.
    for (int i = 0; i < w * h; ++i)
        out.push_back(colours[size_t(i * 7 + i / w) % colours.size()]);
    return out;
}

struct ForeignCase {
    const char* name;
    std::vector<std::string> options;  // what the encoder is asked for
    int colours;                       // distinct colours in the source
    int bits;                          // bits per pixel the file must have
    // Applied to the source colour before comparing: red 0xFF0000 under 0xF8FCF8 is expected back
    // as 0xF80000.
    uint32_t keep = 0xFFFFFF;          // bits of each channel that survive the encoding
};

TEST(BmpRead, ReadsWhatAnotherEncoderWrites)
{
    const std::string tool = ConvertTool();
    if (tool.empty())
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    const std::string dir = ScratchDir("bmpforeign");
    std::vector<uint32_t> palette;
    // Blue falls by 6 per entry, from 255 to 21 at i = 39, without wrapping, which alone keeps the
    // 40 colours distinct.
    for (uint32_t i = 0; i < 40; ++i)
        palette.push_back((i * 53u % 256u) << 16 | (i * 97u % 256u) << 8 | (255u - i * 6u));
    // Primary colours survive 5- and 6-bit channels unchanged but for the low bits.
    const std::vector<uint32_t> primaries = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFFFFFF};
    const ForeignCase cases[] = {
        {"1 bit", {"-type", "bilevel", "BMP3:"}, 2, 1},
        {"4 bits", {"-type", "palette", "-compress", "none", "BMP3:"}, 12, 4},
        {"8 bits", {"-type", "palette", "-compress", "none", "BMP3:"}, 40, 8},
        {"16 bits 5-6-5", {"-define", "bmp:subtype=RGB565", "BMP:"}, 6, 16, 0xF8FCF8},
        {"16 bits 5-5-5", {"-define", "bmp:subtype=RGB555", "BMP:"}, 6, 16, 0xF8F8F8},
        {"24 bits", {"-type", "truecolor", "BMP3:"}, 40, 24},
        {"32 bits with alpha", {"-alpha", "on", "BMP:"}, 40, 32},
    };
    for (const ForeignCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int w = 7, h = 5;
        std::vector<uint32_t> colours;
        if (c.colours == 2)
            colours = {0x000000, 0xFFFFFF};
        else if (c.colours == 6)
            colours = primaries;
        else
            colours.assign(palette.begin(), palette.begin() + c.colours);
        auto rgb = Pattern(w, h, colours);
        const std::string src = dir + "/src.ppm", out = dir + "/out.bmp";
        WritePpm(src, w, h, rgb);
        // The output name is shared by the cases, so a file left by the previous one must not pass
        // for this one's.
        std::filesystem::remove(out);
        std::string cmd = "'" + tool + "' '" + src + "'";
        // The last option is a format prefix such as BMP3: and has to sit directly against the
        // output path inside the same quotes, so the loop stops one short and line-up of the rest
        // is by spaces.
        for (size_t i = 0; i + 1 < c.options.size(); ++i)
            cmd += " " + c.options[i];
        cmd += " '" + c.options.back() + out + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        const auto file = ReadBytes(out);
        // 54 is the 14-byte file header plus a 40-byte info header; passing this makes the read of
        // byte 28, the low byte of the bit count, valid.
        ASSERT_GT(file.size(), 54u);
        ASSERT_EQ(file[28], c.bits) << "the encoder chose another depth";

        TFast256 p = MarkedPicture();
        p.LoadBmp(out);
        ASSERT_EQ(p.Width, w);
        ASSERT_EQ(p.Height, h);
        // One index serves both sides because Pixels holds rows top first with no padding, just
        // like rgb.
        for (size_t i = 0; i < rgb.size(); ++i) {
            ASSERT_EQ(Colour(p.Palette[p.Pixels[i]]), rgb[i] & c.keep) << "pixel " << i;
        }
        // The toolkit's own decoder agrees on every pixel.
        QImage ref(QString::fromStdString(out));
        ASSERT_FALSE(ref.isNull());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(ref.pixel(x, y) & 0xFFFFFF, Colour(p.Palette[p.Pixels[size_t(y * w + x)]]))
                    << "at " << x << "," << y;
    }

    // A run-length file from the same encoder is refused, not misread.
    const std::string src = dir + "/src.ppm", rle = dir + "/rle.bmp";
    // Overwrites the source of the last case with a 16 x 4 picture; its 40 colours at most fit an
    // 8-bit palette.
    WritePpm(src, 16, 4, Pattern(16, 4, palette));
    const std::string cmd = "'" + tool + "' '" + src + "' -type palette -compress RLE 'BMP3:" + rle + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    // Byte 30 starts the compression field, where 1 means 8-bit run-length. Without this check an
    // uncompressed file would make the refusal below fail for a misleading reason.
    ASSERT_EQ(ReadBytes(rle)[30], 1) << "the encoder did not compress";
    TFast256 p = MarkedPicture();
    EXPECT_EQ(LoadError(ReadBytes(rle), p), "Compressed BMP files are not supported");
    // A second MarkedPicture serves as the untouched copy: the refused load must not have altered
    // p.
    ExpectSamePicture(p, MarkedPicture());
}

TEST(BmpRead, ReadsWhatTheToolkitWrites)
{
    const std::string dir = ScratchDir("bmpqt");
    QImage indexed(9, 3, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(1, 2, 3), qRgb(200, 100, 50), qRgb(0, 255, 0)});
    QImage rgb(9, 3, QImage::Format_RGB32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 9; ++x) {
            indexed.setPixel(x, y, uint(x + y) % 3);
            // The products stay within a byte (at most 160 and 140), and the 27 pixels have 27
            // different colours, few enough for a 256-entry palette to hold exactly.
            rgb.setPixel(x, y, qRgb(x * 20, y * 70, 255 - x));
        }
    for (const QImage& img : {indexed, rgb}) {
        const std::string path = dir + "/qt.bmp";
        ASSERT_TRUE(img.save(QString::fromStdString(path), "BMP"));
        TFast256 p;
        p.LoadBmp(path);
        ASSERT_EQ(p.Width, 9);
        ASSERT_EQ(p.Height, 3);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 9; ++x)
                ASSERT_EQ(img.pixel(x, y) & 0xFFFFFF, Colour(p.Palette[p.Pixels[size_t(y * 9 + x)]]));
    }
}

} // namespace
