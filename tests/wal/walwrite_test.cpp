/*
 * Checks the bytes of written WAL pictures: where the nine levels lie, what the header and palette
 * hold, which source pixels the smaller levels take, and what reaches the disk. The layout tests
 * draw a picture with a pixel function and inspect what WalBytes returns. The last test compares
 * WriteWal's file with WalBytes for the same path and picture, so the layout checks hold for files
 * too.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "qorwal/walfile.h"
#include "platform/bytereader.h"
#include "platform/fileio.h"
#include "platform/ioerror.h"
#include "tests/support/testsupport.h"
#include "wal/walwrite.h"
#include "wal/wal.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The pixel function is a plain function pointer, so only lambdas without captures fit; a test
// value has to be written into the lambda itself.
TFast256 Picture(int32_t w, int32_t h, uint8_t (*pixel)(int32_t x, int32_t y))
{
    TFast256 p;
    p.SetSize(w, h);
    for (int32_t y = 0; y < p.Height; ++y)
        for (int32_t x = 0; x < p.Width; ++x)
            p.Row(y)[x] = pixel(x, y);
    return p;
}

// k must be 0..8, one for each level; nothing here checks it.
uint32_t LevelOffset(const Bytes& wal, int k) { return GetU32(wal.data() + kWalOffsetsOffset + 4 * k); }

} // namespace

TEST(WalWrite, LevelLayout)
{
    const int F = 0;  // a filler level
    // Level k has the picture's sides halved k times, rounded down, and becomes a four-byte filler
    // holding 1 once either side is below 2. For 64 x 16, level 3 is 8 x 2 = 16 bytes and level 4
    // would be 4 x 1, so the size is 892 + 1360 + 5 fillers * 4 = 2272.
    struct Case {
        int32_t w, h;
        uint64_t fileSize;
        int levelBytes[9];  // 0 for a filler
    } cases[] = {
        {64, 64, 6364, {4096, 1024, 256, 64, 16, 4, F, F, F}},
        {256, 256, 88276, {65536, 16384, 4096, 1024, 256, 64, 16, 4, F}},
        {64, 16, 2272, {1024, 256, 64, 16, F, F, F, F, F}},
        {300, 200, 80857, {60000, 15000, 75 * 50, 37 * 25, 18 * 12, 9 * 6, 4 * 3, F, F}},
        {1, 64, 928, {F, F, F, F, F, F, F, F, F}},
        {64, 1, 928, {F, F, F, F, F, F, F, F, F}},
        {0, 0, 928, {F, F, F, F, F, F, F, F, F}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        Bytes wal = WalBytes("t.wal", Picture(c.w, c.h, [](int32_t x, int32_t y) { return uint8_t(x + y + 2); }));
        // Stops the test on a wrong size, since the reads below index the buffer unchecked.
        ASSERT_EQ(wal.size(), c.fileSize);
        EXPECT_EQ(WalFileSize(c.w, c.h), c.fileSize);
        EXPECT_EQ(GetI32(wal.data() + 36), c.w);
        EXPECT_EQ(GetI32(wal.data() + 40), c.h);
        uint32_t at = kWalDataOffset;
        for (int k = 0; k < 9; ++k) {
            EXPECT_EQ(LevelOffset(wal, k), at) << "level " << k;
            if (c.levelBytes[k] == F) {
                EXPECT_EQ(GetU32(wal.data() + at), 1u) << "filler " << k;
                at += 4;
            } else {
                at += static_cast<uint32_t>(c.levelBytes[k]);
            }
        }
        EXPECT_EQ(at, c.fileSize);
    }
    Bytes wal64 = WalBytes("t.wal", Picture(64, 64, [](int32_t, int32_t) { return uint8_t(9); }));
    // Written out by hand as a check apart from the running sum above: 892 + 4096 = 4988, and from
    // 6352 on the fillers are 4 apart.
    const uint32_t offsets[9] = {892, 4988, 6012, 6268, 6332, 6348, 6352, 6356, 6360};
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(LevelOffset(wal64, k), offsets[k]);
}

TEST(WalWrite, HeaderNamePaletteAndReservedBytes)
{
    TFast256 p = Picture(4, 4, [](int32_t x, int32_t) { return uint8_t(x); });
    for (auto& e : p.Palette)
        e = BgrQuad{1, 2, 3, 99};
    p.Palette[5] = BgrQuad{30, 20, 10, 99};  // blue, green, red
    p.Palette[255] = BgrQuad{7, 8, 9, 99};

    Bytes wal = WalBytes("/some/dir/abcdefghijklmnopqrstuvwxyz0123456789.wal", p);
    EXPECT_EQ(wal[0], 3);
    // The folder is dropped and the name cut to 35 bytes; the width follows at byte 36, so a full
    // name has no terminating zero.
    EXPECT_EQ(std::string(wal.begin() + 1, wal.begin() + 36), "abcdefghijklmnopqrstuvwxyz012345678");
    // Entry i is at 120 + 3 * i as red, green, blue, so entry 5 is at 135; the quad's fourth byte,
    // 99, is not stored.
    EXPECT_EQ(Bytes(wal.begin() + 135, wal.begin() + 138), (Bytes{10, 20, 30}));
    EXPECT_EQ(Bytes(wal.begin() + 120, wal.begin() + 123), (Bytes{3, 2, 1}));
    EXPECT_EQ(Bytes(wal.begin() + 885, wal.begin() + 888), (Bytes{9, 8, 7}));
    EXPECT_EQ(Bytes(wal.begin() + 80, wal.begin() + 120), Bytes(40, 0));
    EXPECT_EQ(Bytes(wal.begin() + 888, wal.begin() + 892), Bytes(4, 0));

    Bytes shortName = WalBytes("dir/sk.wal", p);
    EXPECT_EQ(std::string(shortName.begin() + 1, shortName.begin() + 36), std::string("sk.wal") + std::string(29, '\0'));
}

TEST(WalWrite, LevelsAreSampledFromTheFullPicture)
{
    // Columns of a 100-wide picture in its 12-wide level 3.
    Bytes wal = WalBytes("c.wal", Picture(100, 16, [](int32_t x, int32_t) { return uint8_t(x); }));
    const uint8_t* level3 = wal.data() + LevelOffset(wal, 3);
    // An exact step of 100 / 12 would put column 3 at 25. The expected 24 comes from a fixed-point
    // step rounded down before it is multiplied.
    EXPECT_EQ(Bytes(level3, level3 + 5), (Bytes{0, 8, 16, 24, 33}));

    // The 2 x 2 level of a 64 x 64 picture takes the top-left pixel of each 32 x 32 block.
    Bytes blocks = WalBytes("b.wal", Picture(64, 64, [](int32_t x, int32_t y) {
        // Only the four corner pixels are non-zero, so averaging, or sampling any other pixel,
        // would change the expected bytes.
        return uint8_t((x == 0 || x == 32) && (y == 0 || y == 32) ? 11 * (1 + x / 32 + 2 * (y / 32)) : 0);
    }));
    const uint8_t* level5 = blocks.data() + 6348;
    EXPECT_EQ(Bytes(level5, level5 + 4), (Bytes{11, 22, 33, 44}));
    EXPECT_EQ(0, std::memcmp(blocks.data() + 892, Picture(64, 64, [](int32_t x, int32_t y) {
        return uint8_t((x == 0 || x == 32) && (y == 0 || y == 32) ? 11 * (1 + x / 32 + 2 * (y / 32)) : 0);
    }).Pixels.data(), 4096));

    // Sides past 32767 would overflow 32-bit steps and read outside the picture.
    TFast256 wide = Picture(40000, 4, [](int32_t x, int32_t y) { return uint8_t(x * 7 + y); });
    Bytes level;
    SampleWalLevel({wide.Width, wide.Height, wide.Pixels, {}}, 20000, 2, level);
    ASSERT_EQ(level.size(), 40000u);
    // Column x reads source column 2 * x, so 16383 and 16384 read 32766 and 32768, either side of
    // the 32767 limit.
    for (int32_t x : {0, 1, 16383, 16384, 19999})
        EXPECT_EQ(level[size_t(x)], uint8_t(2 * x * 7)) << x;
    // The last pixel of row 1, which samples source row 2.
    EXPECT_EQ(level[20000 + 19999], uint8_t(39998 * 7 + 2));
}

TEST(WalWrite, WritesAtomically)
{
    std::string dir = ScratchDir("walwrite");
    TFast256 p = Picture(8, 8, [](int32_t x, int32_t y) { return uint8_t(x ^ y); });
    WriteWal(dir + "/a.wal", p);
    EXPECT_EQ(ReadBytes(dir + "/a.wal"), WalBytes(dir + "/a.wal", p));

    // A file that may not be written keeps what it had; a missing folder is reported.
    WriteBytes(dir + "/locked.wal", {1, 2, 3});
    ::chmod((dir + "/locked.wal").c_str(), 0444);
    try {
        WriteWal(dir + "/locked.wal", p);
        ADD_FAILURE() << "no error";
    } catch (const QorError& e) {
        EXPECT_STREQ(e.what(), "File access denied");
    }
    EXPECT_EQ(ReadBytes(dir + "/locked.wal"), (Bytes{1, 2, 3}));
    try {
        WriteWal(dir + "/missing/a.wal", p);
        ADD_FAILURE() << "no error";
    } catch (const QorError& e) {
        EXPECT_STREQ(e.what(), "File not found");
    }
}
