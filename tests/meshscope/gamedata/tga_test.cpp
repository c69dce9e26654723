// The viewer's TGA pictures: the textures' size rule over the shared
// decoder, the name rule of LoadTGA; pictures written by an independent
// encoder.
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
    // In a picture of height 8 stored bottom first, the top row is stored row 7.
    const int row = pic.topFirst ? yFromTop : pic.height - 1 - yFromTop;
    const int bytes = pic.bitsPerPixel / 8;
    const uint8_t* p = pic.pixels.data() + (size_t(row) * pic.width + x) * bytes;
    // The bytes are in the order blue, green, red and perhaps alpha. A 24-bit picture has no
    // fourth byte and counts as opaque.
    const uint32_t alpha = bytes == 4 ? p[3] : 0xFF;
    return alpha << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// The textures take the shared decoder's pictures (tests/fastbmp/tgafile_test)
// of sides 2 to 512 that are powers of two; a refused picture leaves the
// result alone.
TEST(DecodeTextureTga, TakesWhatTheTexturesTakeAndLeavesTheResultAloneOtherwise)
{
    auto plain = [](int w, int h) { return MakeTga(TrueColorTga(w, h, 24, false, [](int, int) { return 0xFF336699u; })); };
    // Made as 24-bit and then relabelled. The pixels are cut to the 64 bytes that 8 x 4 at 16 bits
    // needs, so the file is complete and is refused for its depth alone.
    TgaLayout sixteen = TrueColorTga(8, 4, 24, false, [](int, int) { return 0xFF336699u; });
    sixteen.bitsPerPixel = 16;
    sixteen.pixels.resize(8 * 4 * 2);
    auto cut = plain(256, 256);
    // 18 header bytes and 256 * 256 * 3 = 196,608 pixel bytes. The check proves that nothing
    // follows the pixels, so the byte removed next is a pixel byte.
    ASSERT_EQ(cut.size(), 196626u);
    cut.pop_back();
    // Accepted and refused sizes stand on both sides of each limit. The last file has 17 bytes,
    // one less than a TGA header.
    const struct {
        const char* what;
        std::vector<uint8_t> file;
        bool loads;
    } cases[] = {
        {"512 x 512 is the largest side", plain(512, 512), true},
        {"a complete 256 x 256 file of 196,626 bytes", plain(256, 256), true},
        {"2 x 2 is the smallest", plain(2, 2), true},
        {"1024 x 1024 is too large", plain(1024, 1024), false},
        {"1 x 1 is too small", plain(1, 1), false},
        {"640 x 480 is not a power of two", plain(640, 480), false},
        {"one byte less (196,625)", cut, false},
        {"a 16-bit picture", MakeTga(sixteen), false},
        {"a file shorter than its header", std::vector<uint8_t>(17, 0), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TgaPicture pic;
        // A mark no case has as its width, so a refused picture that still wrote its size would
        // show.
        pic.width = 77;
        ASSERT_EQ(DecodeTextureTga(c.file, pic), c.loads);
        if (c.loads)
            EXPECT_EQ(PixelAt(pic, 1, 1), 0xFF336699u);
        else
            EXPECT_EQ(pic.width, 77) << "a refused picture leaves the result alone";
    }
}

TEST(IsPowerOfTwo, AcceptsTwoTo512Only)
{
    for (int v : {2, 4, 8, 16, 32, 64, 128, 256, 512})
        EXPECT_TRUE(IsPowerOfTwo(v)) << v;
    // 1 is a power of two but below the smallest side, and 1024 is one above the largest; both
    // must be refused, as must zero and negative numbers.
    for (int v : {-2, 0, 1, 3, 6, 100, 511, 513, 1024, 65536})
        EXPECT_FALSE(IsPowerOfTwo(v)) << v;
}

class LoadTgaNames : public ::testing::Test, protected ScratchGameData {
protected:
    LoadTgaNames() : ScratchGameData("tga_names", "skins") {}
    // The whole picture has one colour, so a single pixel tells which of several files was read.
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
    // The game-file lookup writes to the log, so an empty log shows that it was passed by.
    EXPECT_TRUE(log_.empty()) << "no game-file lookup for a user's file";
}

TEST_F(LoadTgaNames, AGamePathComesFromTheGameDataEvenWhenTheCurrentFolderHoldsIt)
{
    WriteBytes(data_ + "/skins/a.tga", Plain(0xFF445566u));
    // A file of the same relative name in the current folder is never read.
    std::filesystem::create_directories(dir_ + "/cwd/skins");
    WriteBytes(dir_ + "/cwd/skins/a.tga", Plain(0xFF000000u));
    // The current folder belongs to the whole process. It is put back before the first assertion,
    // since a failed ASSERT returns at once and would leave later tests in the scratch folder.
    const auto old = std::filesystem::current_path();
    std::filesystem::current_path(dir_ + "/cwd");
    TgaPicture pic;
    const bool loaded = LoadTGA("skins/a.tga", pic);
    std::filesystem::current_path(old);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(PixelAt(pic, 0, 0), 0xFF445566u);
    ASSERT_FALSE(log_.empty());
    // rfind with position 0 can match only at the start, so this asks whether the line begins with
    // these words.
    EXPECT_EQ(log_[0].rfind("using existing file", 0), 0u);
}

TEST_F(LoadTgaNames, AMissingNameGivesNoPicture)
{
    TgaPicture pic;
    EXPECT_FALSE(LoadTGA("skins/none.tga", pic));
    EXPECT_FALSE(LoadTGA(dir_ + "/none.tga", pic));
    // The last entry belongs to the second call: an absolute path that cannot be read is logged
    // too, although one that loads leaves no entry.
    EXPECT_EQ(log_.back(), "not found: " + dir_ + "/none.tga");
}

// Pictures written by ImageMagick, an encoder that is not ours. What each
// should look like comes from ImageMagick's own reading of the file with the
// file's origin applied (-auto-orient), as 8-bit red, green, blue, alpha.
class ImageMagickTga : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so the tests can count on convert
        // being there.
        if (std::system("command -v convert >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "ImageMagick's convert is not installed";
        dir_ = ScratchDir("tga_imagemagick");
    }
    // True only for exit status 0. The command goes through the shell, and its error output is
    // dropped.
    static bool Run(const std::string& cmd) { return std::system((cmd + " 2>/dev/null").c_str()) == 0; }
    // A 16 x 8 picture: left half red, right half blue, a green row at one edge.
    std::vector<uint8_t> Convert(const std::string& options, const std::string& name)
    {
        const std::string out = dir_ + "/" + name;
        // The rectangles include both corners, so 8,0 to 15,7 is the right half. The lime row is
        // drawn last and covers red and blue along the whole of row 0. An empty result stands for
        // failure.
        if (!Run("convert -size 16x8 xc:red -fill blue -draw 'rectangle 8,0 15,7' -fill lime "
                 "-draw 'rectangle 0,0 15,0' " + options + " '" + out + "'"))
            return {};
        return ReadBytes(out);
    }
    std::vector<uint32_t> Reference(const std::string& name)
    {
        const std::string in = dir_ + "/" + name;
        // The rgba: format is bare bytes without a header, four to a pixel: 16 * 8 * 4 = 512 bytes
        // for this picture.
        if (!Run("convert '" + in + "' -auto-orient -depth 8 'rgba:" + in + ".rgba'"))
            return {};
        const auto bytes = ReadBytes(in + ".rgba");
        std::vector<uint32_t> out;
        // The bound i + 3 leaves out an incomplete last pixel instead of reading past the end.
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
        // The depth after decoding, not the one in the file: colour-mapped and grey pictures come
        // out as 24-bit.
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
        // The case's index, from its address within the array. This works only while c is a
        // reference; a copy would have an unrelated address.
        const std::string name = "pic" + std::to_string(&c - cases) + ".tga";
        const auto file = Convert(c.options, name);
        ASSERT_FALSE(file.empty());
        const auto reference = Reference(name);
        // An empty reference, the sign of a failed conversion, stops here before the loop below
        // would index it.
        ASSERT_EQ(reference.size(), 16u * 8u);
        TgaPicture pic;
        ASSERT_TRUE(DecodeTextureTga(file, pic));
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
    // Byte 17 of the header is the image descriptor, whose bit 0x20 means top row first. Without
    // this check a file stored the other way would pass and prove nothing.
    ASSERT_EQ(file[17] & 0x20, 0x20);
    TgaPicture pic;
    ASSERT_TRUE(DecodeTextureTga(file, pic));
    EXPECT_EQ(PixelAt(pic, 3, 0), 0xFF00FF00u);   // the green row on top
    // Below the green row, column 3 lies in the red half and column 12 in the blue one.
    EXPECT_EQ(PixelAt(pic, 3, 7), 0xFFFF0000u);
    EXPECT_EQ(PixelAt(pic, 12, 7), 0xFF0000FFu);
}

} // namespace
