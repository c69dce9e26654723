// The mip levels of a WAL as its own level offsets place them, and their
// export as PNG files, all or none.
#include <gtest/gtest.h>

#include <filesystem>

#include "qorwal/miplevels.h"
#include "qorwal/walfile.h"
#include "platform/bytereader.h"
#include "platform/fileio.h"
#include "tests/support/testsupport.h"
#include "wal/walwrite.h"

namespace fs = std::filesystem;

namespace {

// Fills a picture with bytes that depend on column and row. In a picture 64 wide, i * 7 alone
// would repeat every 256 pixels, so row 4 would equal row 0. The row term adds 3 per row, which
// makes row 4 differ by 12. Sums wrap at 256: pixel 65 is 455 + 3 = 458, stored as 202.
TFast256 Pattern(int w, int h)
{
    TFast256 p;
    p.SetSize(w, h);
    for (size_t i = 0; i < p.Pixels.size(); ++i)
        p.Pixels[i] = uint8_t(i * 7 + i / size_t(w) * 3);
    for (int i = 0; i < 256; ++i)
        p.Palette[size_t(i)] = BgrQuad{uint8_t(255 - i), uint8_t(i * 3), uint8_t(i), 0};
    return p;
}

TEST(ReadWalLevels, WhatTheWriterWritesComesBackLevelByLevel)
{
    const TFast256 picture = Pattern(64, 16);
    const WalLevels levels = ReadWalLevels(WalBytes("t.wal", picture));
    EXPECT_EQ(levels.width, 64);
    EXPECT_EQ(levels.height, 16);
    // 64 x 16, 32 x 8, 16 x 4, 8 x 2, then five fillers (4 x 1 and below).
    for (int k = 0; k < kWalLevels; ++k) {
        SCOPED_TRACE(k);
        const WalLevel& level = levels.levels[size_t(k)];
        // The expected sides are plain shifts with no floor of 1, so the height is 0 from level 5
        // on and the width is 0 from level 7 on. A level counts as a filler as soon as one side is
        // below 2, which is why 4 x 1 already is one.
        EXPECT_EQ(level.width, 64 >> k);
        EXPECT_EQ(level.height, 16 >> k);
        if (k < 4) {
            ASSERT_EQ(level.state, WalLevel::State::Picture);
            std::vector<uint8_t> sampled;
            // The expectation is sampled from the full picture for each level, not from the level
            // above it.
            SampleWalLevel({picture.Width, picture.Height, picture.Pixels, {}}, level.width, level.height, sampled);
            EXPECT_EQ(level.pixels, sampled);
        } else {
            EXPECT_EQ(level.state, WalLevel::State::Filler);
            EXPECT_TRUE(level.pixels.empty());
        }
    }
    // Levels made directly from a picture must match those read back from its file; level 2 stands
    // for the rest here.
    EXPECT_EQ(LevelsOfPicture(picture).levels[2].pixels, levels.levels[2].pixels);
}

// A file whose levels do not lie where the writer puts them: each is read at
// its own offset, and one whose bytes would pass the end of the file is
// missing, not read.
TEST(ReadWalLevels, EachLevelAtItsOwnOffsetAndNothingPastTheEnd)
{
    std::vector<uint8_t> file = WalBytes("t.wal", Pattern(8, 8));  // 8x8, 4x4, 2x2, six fillers
    // Taken before the 16 bytes are appended, so it is the offset of the first of them.
    const uint32_t end = uint32_t(file.size());
    // Level 1 (16 bytes) moved to the very end of the file, level 2 (4 bytes)
    // pointed at the palette.
    for (int i = 0; i < 16; ++i)
        file.push_back(uint8_t(200 + i));
    // Each level has a 32-bit offset in the table, so + 4 is the entry of level 1 and + 8 that of
    // level 2.
    PutU32(&file[kWalOffsetsOffset + 4], end);
    PutU32(&file[kWalOffsetsOffset + 8], 120);
    WalLevels levels = ReadWalLevels(file);
    ASSERT_EQ(levels.levels[1].state, WalLevel::State::Picture);
    EXPECT_EQ(levels.levels[1].pixels, std::vector<uint8_t>(file.end() - 16, file.end()));
    ASSERT_EQ(levels.levels[2].state, WalLevel::State::Picture);
    EXPECT_EQ(levels.levels[2].pixels, std::vector<uint8_t>(file.begin() + 120, file.begin() + 124));

    struct Case {
        const char* name;
        uint32_t offset;
        WalLevel::State state;
    };
    // Measured again, because the file has grown by 16 bytes since end was taken.
    const uint32_t size = uint32_t(file.size());
    // Level 1 needs 16 bytes, so size - 16 is the last offset that fits and size - 15 ends one
    // byte too late. 0xFFFFFFF8 + 16 is 8 in 32 bits, which would pass a bounds check that adds
    // before it compares.
    const Case cases[] = {
        {"ending exactly at the end of the file", size - 16, WalLevel::State::Picture},
        {"one byte past the end", size - 15, WalLevel::State::Missing},
        {"starting at the end", size, WalLevel::State::Missing},
        {"far past the end", 1u << 30, WalLevel::State::Missing},
        {"an offset that would wrap round", 0xFFFFFFF8u, WalLevel::State::Missing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PutU32(&file[kWalOffsetsOffset + 4], c.offset);
        levels = ReadWalLevels(file);
        EXPECT_EQ(levels.levels[1].state, c.state);
        // The offset is reported as the file gives it, even for a level that could not be read.
        EXPECT_EQ(levels.levels[1].offset, c.offset);
        EXPECT_EQ(levels.levels[1].pixels.size(), c.state == WalLevel::State::Picture ? 16u : 0u);
        // The others are not touched by it.
        EXPECT_EQ(levels.levels[0].state, WalLevel::State::Picture);
        EXPECT_EQ(levels.levels[2].state, WalLevel::State::Picture);
    }
}

TEST(ReadWalLevels, HeaderSizesThatHoldNoLevels)
{
    // Nine 32-bit offsets starting at byte 44 end at byte 80, so 79 bytes are one too few for the
    // header.
    EXPECT_EQ(ErrorTextOf([] { ReadWalLevels(std::vector<uint8_t>(79, 0)); }), "Read beyond end of file");
    for (int32_t side : {0, -4, 1}) {
        SCOPED_TRACE(side);
        // The 16 bytes after the data offset would cover a 1 x 4 level, so the Filler state comes
        // from the sides and not from a lack of bytes.
        std::vector<uint8_t> file(kWalDataOffset + 16, 0);
        PutI32(&file[kWalWidthOffset], side);
        PutI32(&file[kWalHeightOffset], 4);
        for (const WalLevel& level : ReadWalLevels(file).levels)
            EXPECT_EQ(level.state, WalLevel::State::Filler);
    }
}

TEST(MipLevelFileName, BesideTheChosenName)
{
    // A final .png is dropped before the suffix is added, while any other ending, such as .wal,
    // stays part of the name. The dot in the folder d.x plays no part.
    EXPECT_EQ(MipLevelFileName("/d/skin.png", 0), "/d/skin_mip0.png");
    EXPECT_EQ(MipLevelFileName("/d/skin", 3), "/d/skin_mip3.png");
    EXPECT_EQ(MipLevelFileName("/d.x/skin.wal", 8), "/d.x/skin.wal_mip8.png");
}

class ExportMipLevelsTest : public ::testing::Test {
protected:
    // The fault hook outlives a test, and TearDown also runs after a failed ASSERT, so the next
    // test starts without it.
    void TearDown() override { SetAtomicWriteFault({}); }
};

TEST_F(ExportMipLevelsTest, EveryPictureLevelAsAPalettedPng)
{
    const std::string dir = ScratchDir("mip-export");
    const TFast256 picture = Pattern(16, 4);  // 16x4, 8x2, then fillers
    const std::vector<std::string> written = ExportMipLevels(dir + "/t.png", LevelsOfPicture(picture), picture.Palette);
    EXPECT_EQ(written, (std::vector<std::string>{dir + "/t_mip0.png", dir + "/t_mip1.png"}));
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        TFast256 back;
        back.LoadPicture(written[size_t(k)]);
        EXPECT_EQ(back.Width, 16 >> k);
        EXPECT_EQ(back.Height, 4 >> k);
        std::vector<uint8_t> sampled;
        SampleWalLevel({picture.Width, picture.Height, picture.Pixels, {}}, back.Width, back.Height, sampled);
        EXPECT_EQ(back.Pixels, sampled);  // the indexes themselves: a paletted PNG
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(back.Palette[size_t(i)].r, picture.Palette[size_t(i)].r) << i;
    }
    // Level 2 would be 4 x 1, a filler, and fillers get no file.
    EXPECT_FALSE(fs::exists(dir + "/t_mip2.png"));
}

TEST_F(ExportMipLevelsTest, AFailedLevelLeavesEveryFileAsItWas)
{
    const std::string dir = ScratchDir("mip-export-fails");
    const TFast256 picture = Pattern(16, 16);  // four picture levels
    // An older file under the name of level 1 shows that undoing the export has to restore
    // replaced files as well as delete new ones.
    WriteBytes(dir + "/t_mip1.png", {'o', 'l', 'd'});
    // The third file cannot be put in place.
    int renames = 0;
    // The && counts rename steps alone. Testing for == 3 fails a single rename, so any later one
    // goes through. EIO is 5 on Linux, hence the text "I/O error 5".
    SetAtomicWriteFault([&](AtomicWriteStep step) { return step == AtomicWriteStep::Rename && ++renames == 3 ? EIO : 0; });
    EXPECT_EQ(ErrorTextOf([&] { ExportMipLevels(dir + "/t.png", LevelsOfPicture(picture), picture.Palette); }), "I/O error 5");
    SetAtomicWriteFault({});
    // Listing the whole folder also catches temporary files left behind, which checks on the t_mip
    // names would miss.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"t_mip1.png"});
    EXPECT_EQ(ReadBytes(dir + "/t_mip1.png"), (std::vector<uint8_t>{'o', 'l', 'd'}));
}

} // namespace
