/*
 * Tests the two ways of reading a WAL: ReadWal and ReadWalBytes fill a palette picture, ReadWalRgb
 * and DecodeWalRgb give plain RGB. Most inputs come from Pattern and are turned into files by the
 * writer, then moved, packed, cut or patched. The fixture points the game-file lookup at a scratch
 * folder, so ReadWalRgb takes names relative to it while ReadWal gets full paths.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "qorwal/walfile.h"
#include "platform/bytereader.h"
#include "platform/fileio.h"
#include "platform/ioerror.h"
#include "platform/tempdir.h"
#include "tests/support/pakbuilder.h"
#include "tests/support/testsupport.h"
#include "meshscope/gamedata/qorwals.h"
#include "platform/logmessage.h"
#include "wal/wal.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The seed shifts pixels and palette blue, so pictures with different small seeds differ in every
// pixel. Column 2 of row 1 with seed 3 is 62 + 17 + 3 = 82.
TFast256 Pattern(int32_t w, int32_t h, int seed)
{
    TFast256 p;
    p.SetSize(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            p.Row(y)[x] = static_cast<uint8_t>((x * 31 + y * 17 + seed) & 0xFF);
    // The casts wrap: entry 200 with seed 100 has blue 300 - 256 = 44.
    for (int i = 0; i < 256; ++i)
        p.Palette[size_t(i)] = BgrQuad{uint8_t(i + seed), uint8_t(i * 3), uint8_t(255 - i), 0};
    return p;
}

// The red, green, blue bytes of a picture's pixels.
Bytes Rgb(const TFast256& p)
{
    Bytes rgb;
    for (uint8_t v : p.Pixels) {
        const BgrQuad& c = p.Palette[v];
        rgb.insert(rgb.end(), {c.r, c.g, c.b});
    }
    return rgb;
}

// The reserved byte is left out, because reading a WAL keeps whatever the target had there.
void ExpectSamePicture(const TFast256& a, const TFast256& b)
{
    EXPECT_EQ(a.Width, b.Width);
    EXPECT_EQ(a.Height, b.Height);
    EXPECT_EQ(a.Pixels, b.Pixels);
    for (size_t i = 0; i < 256; ++i) {
        EXPECT_EQ(a.Palette[i].r, b.Palette[i].r) << i;
        EXPECT_EQ(a.Palette[i].g, b.Palette[i].g) << i;
        EXPECT_EQ(a.Palette[i].b, b.Palette[i].b) << i;
    }
}

// A WAL of `first` whose header points level 0 at a copy of `moved` put after the levels.
Bytes WithMovedLevel0(const TFast256& first, const TFast256& moved)
{
    Bytes wal = WalBytes("m.wal", first);
    // The size is taken before the pixels are appended, so it is the offset of the first of them.
    // The header keeps the size of `first`, so `moved` must have the same width and height.
    PutU32(wal.data() + kWalOffsetsOffset, static_cast<uint32_t>(wal.size()));
    wal.insert(wal.end(), moved.Pixels.begin(), moved.Pixels.end());
    return wal;
}

// Each test starts with an empty folder, so no file or package of another test can be found by the
// lookup.
class WalRead : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = ScratchDir("walread");
        SetDataDirSource([this] { return dir; });
        SetLogSink([this](const std::string& line) { log.push_back(line); });
    }
    void TearDown() override
    {
        // Both hooks capture the fixture, which is destroyed after this.
        SetLogSink(nullptr);
        SetDataDirSource(nullptr);
    }
    std::string dir;
    std::vector<std::string> log;
};

} // namespace

TEST_F(WalRead, RoundTripKeepsPixelsPaletteAndReservedBytes)
{
    for (auto [w, h] : {std::pair{2, 2}, {37, 23}, {64, 64}, {300, 200}}) {
        TFast256 original = Pattern(w, h, w);
        WriteWal(dir + "/r.wal", original);
        // The target begins with another size, other pixels and another palette, so anything the
        // reader failed to replace would show.
        TFast256 read = Pattern(5, 5, 1);
        for (auto& e : read.Palette)
            e.reserved = 77;
        ReadWal(dir + "/r.wal", read);
        ExpectSamePicture(read, original);
        // The value set above survives, so the reader fills only the three colours of this entry.
        EXPECT_EQ(read.Palette[200].reserved, 77);
    }
}

// The header points level 0 at `elsewhere`. ReadWal follows that offset; ReadWalRgb ignores it and
// takes the pixels at the usual place.
TEST_F(WalRead, TheTwoReadersFindLevel0Differently)
{
    TFast256 atUsualPlace = Pattern(16, 8, 3);
    TFast256 elsewhere = Pattern(16, 8, 100);
    Bytes wal = WithMovedLevel0(atUsualPlace, elsewhere);
    wal[0] = 9;  // the version is not looked at
    WriteBytes(dir + "/moved.wal", wal);

    TFast256 read;
    ReadWal(dir + "/moved.wal", read);
    EXPECT_EQ(read.Pixels, elsewhere.Pixels);

    RgbPicture rgb;
    ASSERT_TRUE(ReadWalRgb("moved.wal", rgb));
    EXPECT_EQ(rgb.width, 16);
    EXPECT_EQ(rgb.height, 8);
    EXPECT_EQ(rgb.rgb, Rgb(atUsualPlace));
    // ReadWalRgb leaves the file's bytes, unchanged, in this temporary file.
    EXPECT_EQ(ReadBytes(TempFilePath("qortemp.wal")), wal);
}

TEST_F(WalRead, ReadWalRgbFromAPackage)
{
    TFast256 p = Pattern(32, 32, 8);
    PakBuilder().AddCompressed("models/x/skin.wal", WalBytes("skin.wal", p)).Write(dir + "/pak1.pak");
    RgbPicture rgb;
    ASSERT_TRUE(ReadWalRgb("models/x/skin.wal", rgb));
    EXPECT_EQ(rgb.rgb, Rgb(p));

    // A name that is not found returns false, leaves the picture alone and logs a line. The log is
    // cleared first so that the line must come from this call.
    RgbPicture untouched;
    untouched.width = 5;
    log.clear();
    EXPECT_FALSE(ReadWalRgb("models/x/none.wal", untouched));
    EXPECT_EQ(untouched.width, 5);
    EXPECT_EQ(log.back(), "File not found: models/x/none.wal");
}

TEST_F(WalRead, ImpossibleFilesRaiseAndKeepThePicture)
{
    // An 8 x 8 picture has 64 bytes in level 0, which starts at byte 892; a cut at 892 + 63 loses
    // just the last pixel.
    const Bytes good = WalBytes("g.wal", Pattern(8, 8, 1));
    // Changes a copy, so each case has a single fault in an otherwise good file.
    auto patched = [&](int offset, int32_t value) {
        Bytes b = good;
        PutI32(b.data() + offset, value);
        return b;
    };
    // Bytes 36, 40 and 44 hold width, height and level-0 offset. An offset of the file size less
    // 63 leaves 63 of the 64 bytes needed.
    struct Case {
        const char* what;
        Bytes file;
        bool rgbReaderFails;  // the viewer's reader ignores the level-0 offset
    } cases[] = {
        {"a file cut inside level 0", Bytes(good.begin(), good.begin() + 892 + 63), true},
        {"a file cut inside the palette", Bytes(good.begin(), good.begin() + 500), true},
        {"a file cut inside the header", Bytes(good.begin(), good.begin() + 40), true},
        {"a zero width", patched(36, 0), true},
        {"a negative height", patched(40, -8), true},
        {"a size far beyond the file", patched(36, 0x7FFFFFFF), true},
        {"both sides huge", patched(40, 0x7FFFFFFF), true},
        {"a level-0 offset past the end", patched(44, 0x7FFFFFF0), false},
        {"a level-0 offset one byte too far", patched(44, int32_t(good.size()) - 63), false},
    };
    for (const auto& c : cases) {
        TFast256 picture = Pattern(3, 3, 42);
        const TFast256 before = picture;
        try {
            ReadWalBytes(c.file, picture);
            // Reached only when nothing was raised.
            ADD_FAILURE() << c.what << ": no error";
        } catch (const QorError& e) {
            EXPECT_STREQ(e.what(), kReadBeyondEnd) << c.what;
        }
        // A failed read must leave size, pixels and colours as they were.
        ExpectSamePicture(picture, before);
        if (c.rgbReaderFails) {
            EXPECT_THROW(DecodeWalRgb(c.file), QorError) << c.what;
        } else {
            // With only the offset damaged, the RGB reader still decodes the picture.
            EXPECT_EQ(DecodeWalRgb(c.file).width, 8) << c.what;
        }
    }
    // Through the file as well.
    WriteBytes(dir + "/short.wal", cases[0].file);
    // The file written is the first case, one pixel short.
    TFast256 picture = Pattern(3, 3, 42);
    EXPECT_THROW(ReadWal(dir + "/short.wal", picture), QorError);
    EXPECT_EQ(picture.Width, 3);
}

TEST_F(WalRead, AReadOnlyFileIsReadable)
{
    TFast256 p = Pattern(4, 4, 6);
    WriteWal(dir + "/ro.wal", p);
    // Without write permission, a reader that opened the file for writing as well would normally
    // fail.
    ASSERT_EQ(::chmod((dir + "/ro.wal").c_str(), 0444), 0);
    TFast256 read;
    ReadWal(dir + "/ro.wal", read);
    ExpectSamePicture(read, p);
    RgbPicture rgb;
    ASSERT_TRUE(ReadWalRgb("ro.wal", rgb));
    EXPECT_EQ(rgb.rgb, Rgb(p));
}
