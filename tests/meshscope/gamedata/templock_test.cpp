// Two viewers of one user share the private folder and its fixed temporary
// file names. Each lookup holds the folder's lock from writing its temporary
// file to reading it back, so viewers looking up different files at once
// each read their own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/tempdir.h"
#include "tests/support/pakbuilder.h"
#include "tests/support/testsupport.h"
#include "tests/support/tgawriter.h"
#include "meshscope/gamedata/qorwals.h"
#include "meshscope/gamedata/textures.h"

namespace {

class FolderLock : public ::testing::Test, protected ScratchGameData {
protected:
    FolderLock() : ScratchGameData("folder_lock", "skins") {}
};

std::vector<uint8_t> Tga(int side)
{
    return MakeTga(TrueColorTga(side, side, 24, false, [](int, int) { return 0xFF336699u; }));
}

// Looks up the WAL and the TGA of one side over and over; the exit status
// counts the pictures that came back with another side.
[[noreturn]] void Hammer(int side, int rounds)
{
    int wrong = 0;
    const std::string name = "skins/" + std::to_string(side);
    try {
        for (int i = 0; i < rounds; ++i) {
            RgbPicture wal;
            if (!ReadWalRgb(name + ".wal", wal) || wal.width != side)
                ++wrong;
            TgaPicture tga;
            if (!LoadTGA(name + ".tga", tga) || tga.width != side)
                ++wrong;
        }
    } catch (...) {
        ::_exit(255);
    }
    ::_exit(wrong > 254 ? 254 : wrong);
}

TEST_F(FolderLock, TwoProcessesLookingUpDifferentFilesEachReadTheirOwn)
{
    PakBuilder()
        .AddCompressed("skins/8.wal", BlankWal(8, 8))
        .AddCompressed("skins/64.wal", BlankWal(64, 64))
        .Add("skins/8.tga", Tga(8))
        .Add("skins/64.tga", Tga(64))
        .Write(data_ + "/pak1.pak");
    PrivateTempDir();  // made once, before the two race for it

    pid_t children[2] = {};
    const int sides[2] = {8, 64};
    for (int k = 0; k < 2; ++k) {
        children[k] = ::fork();
        ASSERT_GE(children[k], 0);
        if (children[k] == 0)
            Hammer(sides[k], 60);
    }
    for (int k = 0; k < 2; ++k) {
        int status = 0;
        ASSERT_EQ(::waitpid(children[k], &status, 0), children[k]);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "pictures of another side read by the process looking up side " << sides[k];
    }
}

TEST_F(FolderLock, NestedHoldersInOneProcessShareTheLock)
{
    PrivateTempLock outer;
    {
        PrivateTempLock inner;
        RgbPicture wal;
        EXPECT_FALSE(ReadWalRgb("skins/none.wal", wal));  // takes the lock once more
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Another process waits for the lock; it must not get it while we hold it.
        const int fd = ::open(PrivateTempDir().c_str(), O_RDONLY | O_DIRECTORY);
        ::_exit(::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the folder was not locked";
}

} // namespace
