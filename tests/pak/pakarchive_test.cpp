// The package library beyond the viewer's one-package-at-a-time calls:
// directories kept between lookups, entries that claim more than their
// stream can give, and the writer.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <random>

#include "pak/pakarchive.h"
#include "pak/pakcompress.h"
#include "pak/pakfiles.h"
#include "platform/fileio.h"
#include "platform/ioerror.h"
#include "tests/support/pakbuilder.h"
#include "tests/support/testsupport.h"
#include "meshscope/gamedata/qorwals.h"
#include "platform/logmessage.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A package as a player has it: last changed long before it is read.
void Age(const std::string& path) { fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(1)); }

// Runs each cache test with an empty directory cache. What PakDirectories() holds outlives a
// fixture, so it is cleared before a test, for what earlier tests left, and after it, so that
// directories read from the scratch packages do not reach later tests.
class PakCache : public ScratchGameData, public ::testing::Test {
protected:
    PakCache() : ScratchGameData("pakcache", "") { PakDirectories().Clear(); }
    ~PakCache() override { PakDirectories().Clear(); }

    // Writes package number n and returns its path. It is aged by an hour unless told otherwise,
    // because a package with a fresh write time is read again at each lookup, which would upset
    // the counts of reads.
    std::string Pak(int n, const PakBuilder& b, bool aged = true)
    {
        std::string path = data_ + "/pak" + std::to_string(n) + ".pak";
        b.Write(path);
        if (aged)
            Age(path);
        return path;
    }
    uint64_t Reads() const { return PakDirectories().Reads(); }
};

} // namespace

TEST_F(PakCache, AnUnchangedPackageIsReadOnceForAllLookups)
{
    Pak(1, PakBuilder().Add("a", Text("1")));
    Pak(2, PakBuilder().Add("b", Text("2")).Add("shared", Text("from 2")));
    const uint64_t before = Reads();
    for (int round = 0; round < 5; ++round) {
        EXPECT_TRUE(GameFileExists("b"));
        EXPECT_TRUE(InPakFiles("a"));
        EXPECT_FALSE(InPakFiles("missing"));
        EXPECT_EQ(ExtractGameFile("shared", dir_ + "/out"), 0);
    }
    // Five rounds of four lookups over two packages cost one directory read per package.
    EXPECT_EQ(Reads() - before, 2u);
    // The lookups still release the package they tried, as before.
    EXPECT_FALSE(PakContains("a"));
    EXPECT_EQ(LoadedPakDirectory(), nullptr);
}

TEST_F(PakCache, AChangedPackageIsReadAgain)
{
    const std::string pak = Pak(1, PakBuilder().Add("one", Text("12345")));
    EXPECT_TRUE(InPakFiles("one"));

    // The cases run in order on one file, each starting from the package the one before left, so
    // gone names an entry of an earlier state.
    struct Case {
        const char* what;
        std::function<void()> change;
        const char* listed;
        const char* gone;
    } cases[] = {
        {"replaced by another file (a new inode)",
         [&] {
             WriteFileAtomic(pak, PakBuilder().Add("two", Text("12345")).Bytes());
             Age(pak);
         },
         "two", "one"},
        {"rewritten in place with the same size and its time set back",
         [&] {
             // Both names have three letters and the data five bytes, so the size stays the same,
             // and the old write time is put back. Neither size nor write time can show this
             // change; the cache has to notice it some other way.
             const auto time = fs::last_write_time(pak);
             PakBuilder().Add("six", Text("12345")).Write(pak);
             fs::last_write_time(pak, time);
         },
         "six", "two"},
        {"grown", [&] { Pak(1, PakBuilder().Add("six", Text("12345")).Add("ten", Text("6"))); }, "ten", "two"},
    };
    for (const auto& c : cases) {
        c.change();
        const uint64_t before = Reads();
        EXPECT_TRUE(InPakFiles(c.listed)) << c.what;
        EXPECT_FALSE(InPakFiles(c.gone)) << c.what;
        // Two lookups but one read: the first finds the change and reads the package, the second
        // is answered from the cache.
        EXPECT_EQ(Reads() - before, 1u) << c.what;
    }
}

TEST_F(PakCache, APackageJustWrittenIsReadAtEveryLookup)
{
    // Timestamps are coarse: two writes of the same size within one tick
    // share a stamp, so a fresh file is never trusted from the cache.
    const std::string pak = Pak(1, PakBuilder().Add("aaaa", Text("x")), false);
    EXPECT_TRUE(InPakFiles("aaaa"));
    PakBuilder().Add("bbbb", Text("x")).Write(pak);  // same size, same inode, likely the same tick
    EXPECT_TRUE(InPakFiles("bbbb"));
    EXPECT_FALSE(InPakFiles("aaaa"));
}

TEST_F(PakCache, AnotherDataDirectoryLetsTheCacheGo)
{
    Pak(1, PakBuilder().Add("a", Text("1")));
    EXPECT_TRUE(InPakFiles("a"));
    // Taken when the first directory's package is already in the cache, so the 2 reads expected
    // below are the other directory's package and then the first one again.
    const uint64_t before = Reads();
    const std::string first = data_;
    data_ = dir_ + "/other";
    fs::create_directories(data_);
    Pak(1, PakBuilder().Add("b", Text("2")));
    EXPECT_TRUE(InPakFiles("b"));
    EXPECT_FALSE(InPakFiles("a"));
    data_ = first;
    EXPECT_TRUE(InPakFiles("a"));
    EXPECT_EQ(Reads() - before, 2u);  // the first directory's package was read again
}

TEST_F(PakCache, AFailedReadIsNotKept)
{
    // The directory claims 1000 bytes, more than the file holds, so reading it fails. The second
    // lookup must fail the same way: a failure kept as an empty directory would answer false
    // instead.
    const std::string pak = Pak(1, PakBuilder().Add("a", Text("1")).DirLength(1000));
    EXPECT_EQ(ErrorTextOf([] { InPakFiles("a"); }), kReadBeyondEnd);
    EXPECT_EQ(ErrorTextOf([] { InPakFiles("a"); }), kReadBeyondEnd);
    Pak(1, PakBuilder().Add("a", Text("1")));
    EXPECT_TRUE(InPakFiles("a"));
}

TEST(PakEntryBound, AFileLengthItsStreamCannotGiveIsRefusedBeforeAllocating)
{
    // One stream byte gives at most 65 output bytes (a zero run), and the
    // end command gives none.
    EXPECT_EQ(MaxDecodedLength(0), 0u);
    EXPECT_EQ(MaxDecodedLength(1), 0u);
    EXPECT_EQ(MaxDecodedLength(2), 65u);
    // The rule behind these values is (n - 1) * 65 for n of at least 1. The ull suffix makes the
    // product 64 bits wide; in 32 bits it would wrap.
    EXPECT_EQ(MaxDecodedLength(0xFFFFFFFFu), 0xFFFFFFFEull * 65);

    // A two-byte stream can give 65 bytes at most, so a file length of 65 passes and 66 is
    // refused, where a stream long enough to reach its length but ending early would be
    // zero-filled.
    EXPECT_EQ(DecompressPakData(Bytes{0x7F, 0xFF}, 65), Bytes(65, 0));
    EXPECT_EQ(ErrorTextOf([] { DecompressPakData(Bytes{0x7F, 0xFF}, 66); }), kDamagedPakEntry);
    EXPECT_EQ(ErrorTextOf([] { DecompressPakData(Bytes{0xFF}, 1); }), kDamagedPakEntry);

    // Through the package reader: 4 GiB claimed by a 2-byte stream (a
    // claim that would otherwise allocate 4 GiB), in the viewer's lookups
    // and in the library alike. The destination is not touched.
    const std::string dir = ScratchDir("pakbound");
    const std::string pak = dir + "/pak1.pak";
    // The stream of huge really decodes to 3 zeros; fits claims exactly the bound for its 2 bytes
    // and must still be extracted.
    PakBuilder().AddStream("huge", {0x41, 0xFF}, 0xFFFFFFFFu).AddStream("fits", {0x7F, 0xFF}, 65).Write(pak);
    ASSERT_EQ(OpenPakFile(pak), kPakOk);
    EXPECT_EQ(ErrorTextOf([&] { ExtractPakEntry("huge", dir + "/out"); }), kDamagedPakEntry);
    EXPECT_FALSE(FileExists(dir + "/out"));
    EXPECT_EQ(ExtractPakEntry("fits", dir + "/out"), kPakOk);
    EXPECT_EQ(ReadBytes(dir + "/out"), Bytes(65, 0));
    FreePakDirectory();

    InputFile file(pak);
    PakDirectory directory(file);
    const PakDirEntry huge = directory.Entry(directory.Find("huge"));
    EXPECT_EQ(ErrorTextOf([&] { ReadPakEntry(file, huge); }), kDamagedPakEntry);
    EXPECT_EQ(CheckPakEntry(file, huge), kDamagedPakEntry);
}

TEST(PakDirectoryRead, NamesIndexAndRanges)
{
    const std::string name56(56, 'n');
    Bytes file = PakBuilder()
                     .Add("a", Text("first"))
                     .Add("a", Text("second"))
                     .Add(name56, Text("long"))
                     .AddStream("short", {0x01, 0x41, 0x42, 0xFF}, 4)
                     .AddRaw("past", 1000, 10, 0, 0)
                     .DirTail(40)
                     .Bytes();
    PakDirectory directory{std::span<const uint8_t>(file)};
    EXPECT_TRUE(directory.HasMagic());
    ASSERT_EQ(directory.size(), 5u);
    // With a name listed twice the first entry wins; the second is still reached by its index, as
    // Name(1) shows.
    EXPECT_EQ(directory.Find("a"), 0u);
    EXPECT_EQ(directory.Find(name56), 2u);
    // A name of 57 characters must not be cut to 56 and matched, nor may a name with a zero inside
    // it match the part before the zero.
    EXPECT_EQ(directory.Find(name56 + "x"), PakDirectory::npos);
    EXPECT_EQ(directory.Find(std::string("a\0", 2)), PakDirectory::npos);
    EXPECT_EQ(directory.Name(1), "a");

    const std::string path = ScratchDir("pakdirectory") + "/p.pak";
    WriteBytes(path, file);
    InputFile in(path);
    struct Case {
        const char* name;
        std::string problem;
    } cases[] = {
        {"a", ""},
        {"short", "stream ends after 2 of 4 bytes"},
        {"past", "data past the end of the file"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckPakEntry(in, directory.Entry(directory.Find(c.name))), c.problem) << c.name;
    // The same entry that CheckPakEntry reports as short is still read, with the two missing bytes
    // filled with zeros.
    EXPECT_EQ(ReadPakEntry(in, directory.Entry(directory.Find("short"))), (Bytes{0x41, 0x42, 0, 0}));
    EXPECT_EQ(ErrorTextOf([&] { ReadPakEntry(in, directory.Entry(directory.Find("past"))); }), kReadBeyondEnd);
}

TEST(PakWriterLayout, EntriesAreCompressedOnlyWhereThatSavesSpace)
{
    Bytes zeros(5000, 0);
    Bytes noise(300);
    std::mt19937 rng(5);
    for (auto& b : noise)
        b = static_cast<uint8_t>(rng());
    PakWriter writer;
    writer.Add("zeros", zeros, PakStorage::Smaller);
    // 300 random bytes as literals need 5 command bytes and an end byte, 306 in all, so Smaller
    // stores them as they are.
    writer.Add("noise", noise, PakStorage::Smaller);
    writer.Add("stored", zeros, PakStorage::Stored);
    writer.Add("forced", noise, PakStorage::Compressed);
    writer.Add("", {}, PakStorage::Smaller);
    const Bytes file = writer.Finish();

    PakDirectory directory{std::span<const uint8_t>(file)};
    ASSERT_EQ(directory.size(), 5u);
    struct Case {
        const char* name;
        uint32_t compressed;
        const Bytes& bytes;
    } cases[] = {
        {"zeros", 1, zeros}, {"noise", 0, noise}, {"stored", 0, zeros}, {"forced", 1, noise},
    };
    const std::string path = ScratchDir("pakwriter") + "/w.pak";
    WriteBytes(path, file);
    InputFile in(path);
    for (const auto& c : cases) {
        const PakDirEntry e = directory.Entry(directory.Find(c.name));
        EXPECT_EQ(e.compressed, c.compressed) << c.name;
        EXPECT_EQ(ReadPakEntry(in, e), c.bytes) << c.name;
        if (!c.compressed) {
            EXPECT_EQ(e.storedLength, e.fileLength) << c.name;
        }
    }
    // One command covers up to 65 zeros, so 5000 need 77 commands and an end byte, 78 bytes in
    // all.
    EXPECT_LT(directory.Entry(0).storedLength, 200u);
    // The directory comes last.
    EXPECT_EQ(directory.Header().dirOffset + directory.Header().dirLength, file.size());

    // 56 characters is the longest name. After Finish and a refused name the writer still takes
    // another entry.
    EXPECT_THROW(writer.Add(std::string(57, 'x'), zeros, PakStorage::Stored), std::invalid_argument);
    writer.Add(std::string(56, 'x'), zeros, PakStorage::Stored);
}
