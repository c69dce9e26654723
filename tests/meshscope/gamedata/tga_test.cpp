// Reading TGA pictures: the accepted types and depths, the size and length
// rules, the ID field, the colour map, the origin bit and run-length coding;
// the name rule of LoadTGA; pictures written by an independent encoder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "tests/support/testsupport.h"
#include "tests/support/tgawriter.h"
#include "meshscope/gamedata/qorwals.h"
#include "meshscope/gamedata/textures.h"
#include "platform/logmessage.h"

namespace {

// The colour (0xAARRGGBB) of the decoded picture's pixel at column x of row y
// counted from the top, whichever way the file stored its rows.
uint32_t PixelAt(const TgaPicture& pic, int x, int yFromTop)
{
    const int row = pic.topFirst ? yFromTop : pic.height - 1 - yFromTop;
    const int bytes = pic.bitsPerPixel / 8;
    const uint8_t* p = pic.pixels.data() + (size_t(row) * pic.width + x) * bytes;
    const uint32_t alpha = bytes == 4 ? p[3] : 0xFF;
    return alpha << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

uint32_t Quad8x4(int x, int y) { return QuadrantColor(x, y, 8, 4); }

// An 8-bit colour-mapped picture whose map entry i is (red i, green 255 - i,
// blue i / 2), stored blue, green, red; pixel (x, y from top) uses entry x + 16 y.
TgaLayout MappedTga(uint8_t type)
{
    TgaLayout s;
    s.imageType = type;
    s.width = 16;
    s.height = 4;
    s.bitsPerPixel = 8;
    s.colorMap = true;
    s.mapLength = 256;
    s.mapEntrySize = 24;
    for (int i = 0; i < 256; ++i) {
        s.mapBytes.push_back(static_cast<uint8_t>(i / 2));
        s.mapBytes.push_back(static_cast<uint8_t>(255 - i));
        s.mapBytes.push_back(static_cast<uint8_t>(i));
    }
    for (int row = 0; row < 4; ++row)
        for (int x = 0; x < 16; ++x)
            s.pixels.push_back(static_cast<uint8_t>(x + 16 * (3 - row)));
    return s;
}

uint32_t MappedColor(int x, int y)
{
    const int i = x + 16 * y;
    return 0xFF000000u | uint32_t(i) << 16 | uint32_t(255 - i) << 8 | uint32_t(i / 2);
}

struct DecodeCase {
    const char* what;
    std::vector<uint8_t> file;
    bool loads;
    int width, height, bits;
    std::function<uint32_t(int, int)> expected;  // colour at (x, y from top), when it loads
};

std::vector<DecodeCase> DecodeCases()
{
    std::vector<DecodeCase> cases;
    auto quad = [](int bits, bool topFirst, uint8_t type = 2, std::string id = "") {
        TgaLayout s = TrueColorTga(8, 4, bits, topFirst, Quad8x4);
        s.imageType = type;
        s.id = std::move(id);
        return MakeTga(s);
    };
    auto size = [](int w, int h) { return MakeTga(TrueColorTga(w, h, 24, false, [](int, int) { return 0xFF336699u; })); };
    auto opaque = [](int x, int y) { return Quad8x4(x, y) | 0xFF000000u; };

    cases.push_back({"a 24-bit picture stored bottom row first", quad(24, false), true, 8, 4, 24, opaque});
    cases.push_back({"a 24-bit picture stored top row first", quad(24, true), true, 8, 4, 24, opaque});
    {
        TgaLayout s = TrueColorTga(8, 4, 32, false,
                                 [](int x, int y) { return (uint32_t(x * 30) << 24) | (Quad8x4(x, y) & 0xFFFFFF); });
        cases.push_back({"a 32-bit picture keeps its alpha", MakeTga(s), true, 8, 4, 32,
                         [](int x, int y) { return (uint32_t(x * 30) << 24) | (Quad8x4(x, y) & 0xFFFFFF); }});
    }
    cases.push_back({"an image ID field is skipped", quad(24, false, 2, "made by a test"), true, 8, 4, 24, opaque});
    cases.push_back({"an 8-bit picture reads its colour map blue, green, red", MakeTga(MappedTga(1)), true, 16, 4, 24,
                     MappedColor});
    {
        TgaLayout s = MappedTga(1);
        s.mapFirst = 10;  // pixel values count from entry 10
        s.mapBytes.resize(246 * 3);
        s.mapLength = 246;
        for (auto& p : s.pixels)
            p = static_cast<uint8_t>(p < 10 ? 10 : p);
        for (int i = 0; i < 246; ++i) {
            s.mapBytes[size_t(i) * 3] = 1;
            s.mapBytes[size_t(i) * 3 + 1] = 2;
            s.mapBytes[size_t(i) * 3 + 2] = static_cast<uint8_t>(i);
        }
        cases.push_back({"a colour map that starts at a later index", MakeTga(s), true, 16, 4, 24, [](int x, int y) {
                             const int v = std::max(10, x + 16 * y);
                             return 0xFF000201u | uint32_t(v - 10) << 16;
                         }});
        s.pixels[5] = 3;  // below the map's first entry
        cases.push_back({"a colour index outside the map", MakeTga(s), false, 0, 0, 0, {}});
    }
    {
        TgaLayout s;
        s.imageType = 3;
        s.width = 4;
        s.height = 2;
        s.bitsPerPixel = 8;
        s.descriptor = 0x20;
        s.pixels = {0, 40, 80, 120, 160, 200, 240, 255};
        cases.push_back({"an 8-bit grey picture becomes 24-bit grey", MakeTga(s), true, 4, 2, 24, [](int x, int y) {
                             const uint32_t v = std::vector<uint32_t>{0, 40, 80, 120, 160, 200, 240, 255}[size_t(y * 4 + x)];
                             return 0xFF000000u | v << 16 | v << 8 | v;
                         }});
        s.imageType = 11;
        cases.push_back({"a run-length grey picture", MakeTga(s), true, 4, 2, 24, [](int x, int y) {
                             const uint32_t v = std::vector<uint32_t>{0, 40, 80, 120, 160, 200, 240, 255}[size_t(y * 4 + x)];
                             return 0xFF000000u | v << 16 | v << 8 | v;
                         }});
    }
    cases.push_back({"a run-length 24-bit picture", quad(24, false, 10), true, 8, 4, 24, opaque});
    cases.push_back({"a run-length 32-bit picture stored top first", quad(32, true, 10), true, 8, 4, 32, opaque});
    cases.push_back({"a run-length colour-mapped picture", MakeTga(MappedTga(9)), true, 16, 4, 24, MappedColor});
    {
        auto file = quad(24, false, 10);
        file.resize(file.size() - 1);
        cases.push_back({"a run-length picture cut short", file, false, 0, 0, 0, {}});
    }
    {
        // One run of 128 pixels covering a 4 x 2 picture: the surplus is dropped.
        TgaLayout s = TrueColorTga(4, 2, 24, false, [](int, int) { return 0xFF102030u; });
        s.imageType = 10;
        auto file = MakeTga(s);
        file.resize(18);
        file.insert(file.end(), {0xFF, 0x30, 0x20, 0x10});
        cases.push_back({"a run that passes the last pixel", file, true, 4, 2, 24,
                         [](int, int) { return 0xFF102030u; }});
    }
    {
        TgaLayout s = TrueColorTga(8, 4, 24, false, Quad8x4);
        s.bitsPerPixel = 16;
        s.pixels.resize(8 * 4 * 2);
        cases.push_back({"a 16-bit picture is refused", MakeTga(s), false, 0, 0, 0, {}});
    }
    {
        TgaLayout s = TrueColorTga(8, 4, 24, false, Quad8x4);
        s.imageType = 0;
        cases.push_back({"image type 0 (no picture)", MakeTga(s), false, 0, 0, 0, {}});
        s.imageType = 32;
        cases.push_back({"an unknown image type", MakeTga(s), false, 0, 0, 0, {}});
    }
    cases.push_back({"512 x 512 is the largest side", size(512, 512), true, 512, 512, 24,
                     [](int, int) { return 0xFF336699u; }});
    cases.push_back({"1024 x 1024 is too large", size(1024, 1024), false, 0, 0, 0, {}});
    cases.push_back({"1 x 1 is too small", size(1, 1), false, 0, 0, 0, {}});
    cases.push_back({"640 x 480 is not a power of two", size(640, 480), false, 0, 0, 0, {}});
    {
        auto file = size(256, 256);
        EXPECT_EQ(file.size(), 196626u);
        cases.push_back({"a complete 256 x 256 file of 196,626 bytes", file, true, 256, 256, 24,
                         [](int, int) { return 0xFF336699u; }});
        file.pop_back();
        cases.push_back({"one byte less (196,625)", file, false, 0, 0, 0, {}});
    }
    {
        // The length test counts the ID field and the colour map too.
        auto file = quad(24, false, 2, "0123456789");
        file.pop_back();
        cases.push_back({"an ID field that leaves the pixels one byte short", file, false, 0, 0, 0, {}});
        auto mapped = MakeTga(MappedTga(1));
        mapped.pop_back();
        cases.push_back({"a colour-mapped file one byte short", mapped, false, 0, 0, 0, {}});
    }
    cases.push_back({"a file shorter than its header", std::vector<uint8_t>(17, 0), false, 0, 0, 0, {}});
    return cases;
}

TEST(DecodeTga, ReadsWhatItCanAndRefusesTheRest)
{
    for (const auto& c : DecodeCases()) {
        SCOPED_TRACE(c.what);
        TgaPicture pic;
        pic.width = 77;
        ASSERT_EQ(DecodeTga(c.file, pic), c.loads);
        if (!c.loads) {
            EXPECT_EQ(pic.width, 77) << "a refused picture leaves the result alone";
            continue;
        }
        ASSERT_EQ(pic.width, c.width);
        ASSERT_EQ(pic.height, c.height);
        ASSERT_EQ(pic.bitsPerPixel, c.bits);
        ASSERT_EQ(pic.pixels.size(), size_t(c.width) * c.height * (c.bits / 8));
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                ASSERT_EQ(PixelAt(pic, x, y), c.expected(x, y)) << "at " << x << "," << y;
    }
}

TEST(DecodeTga, MirrorsRowsStoredRightToLeft)
{
    TgaLayout s = TrueColorTga(8, 4, 24, false, [](int x, int y) { return Quad8x4(7 - x, y); });
    s.descriptor = 0x10;
    TgaPicture pic;
    ASSERT_TRUE(DecodeTga(MakeTga(s), pic));
    EXPECT_EQ(PixelAt(pic, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(PixelAt(pic, 7, 3), 0xFFFFFFFFu);
}

TEST(IsPowerOfTwo, AcceptsTwoTo512Only)
{
    for (int v : {2, 4, 8, 16, 32, 64, 128, 256, 512})
        EXPECT_TRUE(IsPowerOfTwo(v)) << v;
    for (int v : {-2, 0, 1, 3, 6, 100, 511, 513, 1024, 65536})
        EXPECT_FALSE(IsPowerOfTwo(v)) << v;
}

class LoadTgaNames : public ::testing::Test, protected ScratchGameData {
protected:
    LoadTgaNames() : ScratchGameData("tga_names", "skins") {}
    static std::vector<uint8_t> Plain(uint32_t color)
    {
        return MakeTga(TrueColorTga(4, 4, 24, false, [color](int, int) { return color; }));
    }
};

TEST_F(LoadTgaNames, AnAbsolutePathIsReadAsAFile)
{
    WriteBytes(dir_ + "/mine.tga", Plain(0xFF112233u));
    TgaPicture pic;
    ASSERT_TRUE(LoadTGA(dir_ + "/mine.tga", pic));
    EXPECT_EQ(PixelAt(pic, 0, 0), 0xFF112233u);
    EXPECT_TRUE(log_.empty()) << "no game-file lookup for a user's file";
}

TEST_F(LoadTgaNames, AGamePathComesFromTheGameDataEvenWhenTheCurrentFolderHoldsIt)
{
    WriteBytes(data_ + "/skins/a.tga", Plain(0xFF445566u));
    // A file of the same relative name in the current folder is never read.
    std::filesystem::create_directories(dir_ + "/cwd/skins");
    WriteBytes(dir_ + "/cwd/skins/a.tga", Plain(0xFF000000u));
    const auto old = std::filesystem::current_path();
    std::filesystem::current_path(dir_ + "/cwd");
    TgaPicture pic;
    const bool loaded = LoadTGA("skins/a.tga", pic);
    std::filesystem::current_path(old);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(PixelAt(pic, 0, 0), 0xFF445566u);
    ASSERT_FALSE(log_.empty());
    EXPECT_EQ(log_[0].rfind("using existing file", 0), 0u);
}

TEST_F(LoadTgaNames, AMissingNameGivesNoPicture)
{
    TgaPicture pic;
    EXPECT_FALSE(LoadTGA("skins/none.tga", pic));
    EXPECT_FALSE(LoadTGA(dir_ + "/none.tga", pic));
    EXPECT_EQ(log_.back(), "not found: " + dir_ + "/none.tga");
}

// Pictures written by ImageMagick, an encoder that is not ours. What each
// should look like comes from ImageMagick's own reading of the file with the
// file's origin applied (-auto-orient), as 8-bit red, green, blue, alpha.
class ImageMagickTga : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::system("command -v convert >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "ImageMagick's convert is not installed";
        dir_ = ScratchDir("tga_imagemagick");
    }
    static bool Run(const std::string& cmd) { return std::system((cmd + " 2>/dev/null").c_str()) == 0; }
    // A 16 x 8 picture: left half red, right half blue, a green row at one edge.
    std::vector<uint8_t> Convert(const std::string& options, const std::string& name)
    {
        const std::string out = dir_ + "/" + name;
        if (!Run("convert -size 16x8 xc:red -fill blue -draw 'rectangle 8,0 15,7' -fill lime "
                 "-draw 'rectangle 0,0 15,0' " + options + " '" + out + "'"))
            return {};
        return ReadBytes(out);
    }
    std::vector<uint32_t> Reference(const std::string& name)
    {
        const std::string in = dir_ + "/" + name;
        if (!Run("convert '" + in + "' -auto-orient -depth 8 'rgba:" + in + ".rgba'"))
            return {};
        const auto bytes = ReadBytes(in + ".rgba");
        std::vector<uint32_t> out;
        for (size_t i = 0; i + 3 < bytes.size(); i += 4)
            out.push_back(uint32_t(bytes[i + 3]) << 24 | uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 |
                          bytes[i + 2]);
        return out;
    }
    std::string dir_;
};

TEST_F(ImageMagickTga, PicturesOfEveryKindWeReadMatchTheEncodersOwnReading)
{
    struct Case {
        const char* what;
        std::string options;
        int bits;
    } cases[] = {
        {"24-bit", "-type TrueColor -alpha off", 24},
        {"24-bit run-length", "-type TrueColor -alpha off -compress RLE", 24},
        {"32-bit", "-type TrueColorAlpha -alpha on -channel A -evaluate set 50% +channel", 32},
        {"32-bit run-length", "-type TrueColorAlpha -alpha on -compress RLE", 32},
        {"colour-mapped", "-type Palette", 24},
        {"colour-mapped run-length", "-type Palette -compress RLE", 24},
        {"grey", "-colorspace Gray -type Grayscale", 24},
        {"top row first", "-type TrueColor -alpha off -orient TopLeft", 24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "pic" + std::to_string(&c - cases) + ".tga";
        const auto file = Convert(c.options, name);
        ASSERT_FALSE(file.empty());
        const auto reference = Reference(name);
        ASSERT_EQ(reference.size(), 16u * 8u);
        TgaPicture pic;
        ASSERT_TRUE(DecodeTga(file, pic));
        ASSERT_EQ(pic.width, 16);
        ASSERT_EQ(pic.height, 8);
        EXPECT_EQ(pic.bitsPerPixel, c.bits);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x)
                ASSERT_EQ(PixelAt(pic, x, y), reference[size_t(y) * 16 + x]) << "at " << x << "," << y;
    }
}

TEST_F(ImageMagickTga, APictureStoredTopRowFirstIsNotTurnedOver)
{
    const auto file = Convert("-type TrueColor -alpha off -orient TopLeft", "top.tga");
    ASSERT_FALSE(file.empty());
    ASSERT_EQ(file[17] & 0x20, 0x20);
    TgaPicture pic;
    ASSERT_TRUE(DecodeTga(file, pic));
    EXPECT_EQ(PixelAt(pic, 3, 0), 0xFF00FF00u);   // the green row on top
    EXPECT_EQ(PixelAt(pic, 3, 7), 0xFFFF0000u);
    EXPECT_EQ(PixelAt(pic, 12, 7), 0xFF0000FFu);
}

} // namespace
