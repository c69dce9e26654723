/*
 * Runs the package reader against small packages that PakBuilder writes into a scratch folder.
 * OpenPakFile loads a directory that the later calls share without being handed it: PakContains
 * and ExtractPakEntry look names up in it until FreePakDirectory drops it, so a package has to be
 * opened before anything is extracted. Ordinary outcomes come back as status values, while damaged
 * data raises an error whose text is compared. The tests go from name lookup and directory parsing
 * through extraction and loose files to packages whose offsets, lengths or streams are wrong.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/fileio.h"
#include "platform/ioerror.h"
#include "tests/support/pakbuilder.h"
#include "tests/support/testsupport.h"
#include "pak/pakfiles.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

class PakFiles : public ::testing::Test {
protected:
    void SetUp() override { dir = ScratchDir("pakfiles"); }
    // The loaded directory is state outside the fixture, so it is released here too, for tests
    // that leave it open or end early.
    void TearDown() override { FreePakDirectory(); }

    std::string Pak(const PakBuilder& b, const std::string& name = "pak1.pak")
    {
        std::string path = dir + "/" + name;
        b.Write(path);
        return path;
    }

    // Opens the package, extracts one name and releases the directory.
    int Extract(const std::string& pak, const std::string& gamePath, const std::string& dest)
    {
        // The status of the open is dropped on purpose of the return value: callers get only what
        // the extraction reports. If the extraction raises, the release below is skipped and
        // TearDown does it.
        OpenPakFile(pak);
        int status = ExtractPakEntry(gamePath, dest);
        FreePakDirectory();
        return status;
    }

    std::string dir;
};

} // namespace

TEST_F(PakFiles, NamesMatchExactlyAndTheFirstEntryWins)
{
    // The rows below try this name with one character less and one more, so a lookup that compared
    // only a common prefix would be caught.
    const std::string name56(56, 'n');
    std::string pak = Pak(PakBuilder()
                              .Add("textures/a.wal", Text("first"))
                              .Add("textures/a.wal", Text("second"))
                              .Add(name56, Text("long"))
                              .DirTail(71));  // not a whole entry: ignored
    ASSERT_EQ(OpenPakFile(pak), kPakOk);
    struct Case {
        std::string path;
        bool listed;
    } cases[] = {
        {"textures/a.wal", true},
        {name56, true},
        {name56.substr(0, 55), false},
        {name56 + "x", false},
        {"Textures/a.wal", false},
        {"textures\\a.wal", false},
        {"/textures/a.wal", false},
        {"textures/a.wa", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PakContains(c.path), c.listed) << c.path;

    EXPECT_EQ(ExtractPakEntry("textures/a.wal", dir + "/out"), kPakOk);
    EXPECT_EQ(ReadBytes(dir + "/out"), Text("first"));
    FreePakDirectory();
    EXPECT_FALSE(PakContains("textures/a.wal"));
}

TEST_F(PakFiles, DirectoryCountIgnoresTheRemainder)
{
    PakBuilder b;
    b.Add("one", Text("1")).Add("two", Text("22")).DirTail(50);
    Bytes file = b.Bytes();
    PakHeader h = ParsePakHeader(file);
    // The directory is 2 * 72 + 50 = 194 bytes long. Dividing by the 72 bytes of an entry gives 2,
    // and the 50 bytes left over must not become a third entry.
    EXPECT_EQ(h.dirLength, 2u * 72 + 50);
    auto entries = ParsePakDirectory(std::span<const uint8_t>(file).subspan(h.dirOffset, h.dirLength));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].name, "two");
    EXPECT_EQ(entries[1].fileLength, 2u);
    // Data starts at offset 12, right behind the header, and "one" takes a single byte there, so
    // "two" begins at 13.
    EXPECT_EQ(entries[1].dataOffset, 13u);
}

TEST_F(PakFiles, OpenStatuses)
{
    EXPECT_EQ(OpenPakFile(dir + "/pak9.pak"), kPakNotFound);
    EXPECT_FALSE(PakContains("x"));

    // A wrong magic is reported, yet its directory is loaded and searched.
    std::string pak = Pak(PakBuilder().Magic("KCAP").Add("x", Text("data")));
    EXPECT_EQ(OpenPakFile(pak), kPakWrongMagic);
    EXPECT_TRUE(PakContains("x"));
    EXPECT_EQ(ExtractPakEntry("x", dir + "/out"), kPakOk);
    EXPECT_EQ(ReadBytes(dir + "/out"), Text("data"));
}

TEST_F(PakFiles, ExtractsStoredAndCompressedEntries)
{
    // Runs of seven equal bytes cycle through 13 values, so the pattern repeats every 91 bytes and
    // gives the compressor both runs and repeats to work with.
    Bytes big(50000);
    for (size_t k = 0; k < big.size(); ++k)
        big[k] = static_cast<uint8_t>((k / 7) % 13);
    std::string pak = Pak(PakBuilder()
                              .Add("stored", Text("as is"))
                              .AddCompressed("packed", big)
                              .AddStream("early", {0x01, 0x41, 0x42, 0xFF}, 5)
                              .AddRaw("empty", 12, 0, 0, 0));
    // The stream of "early" ends after two bytes although 5 are declared; the entry still comes
    // out at its declared length, with zeros for the rest.
    struct Case {
        const char* name;
        Bytes expected;
    } cases[] = {
        {"stored", Text("as is")},
        {"packed", big},
        {"early", {0x41, 0x42, 0, 0, 0}},
        {"empty", {}},
    };
    for (const auto& c : cases) {
        std::string out = dir + "/out-" + c.name;
        // The destination holds a longer file first, so an extraction that overwrote it without
        // cutting it would leave a tail, most plainly for the empty entry.
        WriteBytes(out, Text("an older file, longer than some entries"));
        EXPECT_EQ(Extract(pak, c.name, out), kPakOk) << c.name;
        EXPECT_EQ(ReadBytes(out), c.expected) << c.name;
    }
}

TEST_F(PakFiles, UnlistedNameUsesOnlyAFileBesideThePackage)
{
    std::string pak = Pak(PakBuilder().Add("listed", Text("in package")));
    std::filesystem::create_directories(dir + "/textures");
    WriteBytes(dir + "/textures/loose.wal", Text("loose bytes"));
    std::filesystem::create_directories(dir + "/inner");
    // This package sits one folder deeper, so "../textures/loose.wal" leads from it to a file that
    // does exist. kPakNotFound then shows that the path was refused, not that the file was absent.
    std::string innerPak = Pak(PakBuilder().Add("listed", Text("x")), "inner/pak1.pak");

    EXPECT_EQ(Extract(pak, "textures/loose.wal", dir + "/out"), kPakOk);
    EXPECT_EQ(ReadBytes(dir + "/out"), Text("loose bytes"));

    // Not listed and nothing beside the package: nothing is written. A game
    // path that climbs out of the package's folder is never taken as a file.
    for (const char* name : {"textures/missing.wal", "../textures/loose.wal", "./../textures/loose.wal"}) {
        EXPECT_EQ(Extract(innerPak, name, dir + "/none"), kPakNotFound) << name;
        EXPECT_FALSE(FileExists(dir + "/none")) << name;
    }
    // A package named without a folder: its neighbours are in the current
    // folder, and an absolute game path would otherwise name any file.
    auto cwd = std::filesystem::current_path();
    // The current folder belongs to the whole process, so it is put back at the end for the tests
    // that follow. The checks in between are EXPECTs, which do not leave the function when they
    // fail.
    std::filesystem::current_path(dir + "/inner");
    std::string absolute = dir + "/textures/loose.wal";
    EXPECT_EQ(Extract("pak1.pak", absolute, dir + "/none"), kPakNotFound);
    EXPECT_FALSE(FileExists(dir + "/none"));
    WriteBytes(dir + "/inner/beside", Text("beside"));
    EXPECT_EQ(Extract("pak1.pak", "beside", dir + "/out"), kPakOk);
    EXPECT_EQ(ReadBytes(dir + "/out"), Text("beside"));
    std::filesystem::current_path(cwd);
}

TEST_F(PakFiles, DamagedPackagesRaiseAndWriteNothing)
{
    const uint32_t huge = 0xFFFFFFF0u;
    struct Case {
        const char* what;
        PakBuilder pak;
        const char* error;
    } cases[] = {
        {"a damaged stream", PakBuilder().AddStream("e", {0x05, 0x41}, 6), kDamagedPakEntry},
        {"a copy from before the start", PakBuilder().AddStream("e", {0xC0, 0x00, 0xFF}, 2), kDamagedPakEntry},
        {"a stream that overruns its length", PakBuilder().AddStream("e", {0x81, 0x07, 0xFF}, 2), kDamagedPakEntry},
        {"stored data past the end", PakBuilder().AddRaw("e", 12, 100, 0, 0), kReadBeyondEnd},
        {"a stored length past the end", PakBuilder().AddRaw("e", 12, 10, huge, 1), kReadBeyondEnd},
        {"a data offset past the end", PakBuilder().AddRaw("e", huge, 1, 1, 0), kReadBeyondEnd},
    };
    for (auto& c : cases) {
        std::string pak = Pak(c.pak);
        std::string out = dir + "/out";
        WriteBytes(out, Text("kept"));
        ASSERT_EQ(OpenPakFile(pak), kPakOk) << c.what;
        // Extraction is tried twice: over an existing file, which must keep its content, and after
        // its removal, when no file may appear. Both the error and the untouched destination are
        // needed to pass.
        EXPECT_EQ(ErrorTextOf([&] { ExtractPakEntry("e", out); }), c.error) << c.what;
        EXPECT_EQ(ReadBytes(out), Text("kept")) << c.what;
        std::filesystem::remove(out);
        EXPECT_EQ(ErrorTextOf([&] { ExtractPakEntry("e", out); }), c.error) << c.what;
        EXPECT_FALSE(FileExists(out)) << c.what;
        FreePakDirectory();
    }
    // Only the package itself is in the folder: no stray temporary files.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
}

TEST_F(PakFiles, ImpossibleDirectoriesRaiseBeforeAllocating)
{
    // A length of 0xFFFFFFFF added to the directory offset in 32 bits would wrap to one less than
    // the offset and seem to fit. A length of 73 still divides into one whole entry, yet it is
    // refused because the last byte lies beyond the file.
    struct Case {
        const char* what;
        Bytes file;
    } cases[] = {
        {"a header cut short", Text("PACK\x0c\0\0")},
        {"a directory length past the end", PakBuilder().Add("a", Text("x")).DirLength(0xFFFFFFFFu).Bytes()},
        {"a directory offset past the end", PakBuilder().Add("a", Text("x")).DirOffset(0xFFFFFF00u).Bytes()},
        {"a directory that runs one byte over", PakBuilder().Add("a", Text("x")).DirLength(73).Bytes()},
    };
    for (const auto& c : cases) {
        WriteBytes(dir + "/pak1.pak", c.file);
        EXPECT_EQ(ErrorTextOf([&] { OpenPakFile(dir + "/pak1.pak"); }), kReadBeyondEnd) << c.what;
        // A failed open leaves no directory behind that could be searched.
        EXPECT_FALSE(PakContains("a")) << c.what;
    }
}
