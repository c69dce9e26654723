/*
 * Checks how a game file is found by name: first as a loose file under the data directory, then in
 * pak1.pak, pak2.pak and so on until a number is missing. Each test builds its packages and loose
 * files in a scratch folder and then asks whether a name exists or has it extracted. The captured
 * log lines show which packages were opened and in what order. Extraction gives 0 when the file
 * was found and 1 when it was not, while damage and failed copies are raised as QorError.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "pak/pakfiles.h"
#include "platform/fileio.h"
#include "platform/ioerror.h"
#include "tests/support/pakbuilder.h"
#include "tests/support/testsupport.h"
#include "meshscope/gamedata/qorwals.h"
#include "platform/logmessage.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Redirects the data directory and the log to members of the fixture. Both are settings outside
// the fixture, so they are put in place before each test and taken away after it.
class Lookup : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = ScratchDir("lookup");
        data = root + "/data";
        std::filesystem::create_directories(data);
        // The callback reads the member at each call, so a test can switch directories midway just
        // by assigning to data.
        SetDataDirSource([this] { return data; });
        SetLogSink([this](const std::string& line) { log.push_back(line); });
    }
    void TearDown() override
    {
        // Both callbacks hold a pointer to this fixture, which is destroyed after the test; left
        // in place they would dangle.
        SetLogSink(nullptr);
        SetDataDirSource(nullptr);
    }

    void Pak(int n, const PakBuilder& b) { b.Write(data + "/pak" + std::to_string(n) + ".pak"); }
    void Loose(const std::string& gamePath, const std::string& text)
    {
        std::filesystem::create_directories(std::filesystem::path(data + "/" + gamePath).parent_path());
        WriteBytes(data + "/" + gamePath, Text(text));
    }
    // The destination lies beside the data directory, not in it, so an extracted file cannot turn
    // up as a loose file in a later lookup.
    std::string Dest() const { return root + "/dest.wal"; }
    std::string DestText() const
    {
        Bytes b = ReadBytes(Dest());
        return std::string(b.begin(), b.end());
    }

    std::string root, data;
    Lines log;
};

} // namespace

TEST_F(Lookup, PathsAreBuiltFromTheDataDirectory)
{
    EXPECT_EQ(LoosePath("env/32bit/sky.tga"), data + "/env/32bit/sky.tga");
    EXPECT_EQ(PakPath(1), data + "/pak1.pak");
    EXPECT_EQ(PakPath(256), data + "/pak256.pak");
    // The trailing slash is kept and another is added, giving two in a row; the directory is not
    // tidied up.
    data = "/games/q/";  // used exactly as typed
    EXPECT_EQ(LoosePath("a.wal"), "/games/q//a.wal");
}

TEST_F(Lookup, PackagesAreSearchedInOrderUpToTheFirstGap)
{
    Pak(1, PakBuilder().Add("one", Text("1")).Add("shared", Text("from 1")));
    Pak(2, PakBuilder().Add("two", Text("2")).Add("shared", Text("from 2")).AddCompressed("packed", Text("zzzzzzzz")));
    // With no package 3 the search ends after package 2, so package 4 is not reached although it
    // exists.
    Pak(4, PakBuilder().Add("four", Text("4")));
    for (const char* name : {"one", "two", "shared", "packed"}) {
        EXPECT_TRUE(InPakFiles(name)) << name;
        EXPECT_TRUE(GameFileExists(name)) << name;
    }
    EXPECT_FALSE(InPakFiles("four"));
    EXPECT_FALSE(GameFileExists("four"));

    EXPECT_EQ(ExtractGameFile("shared", Dest()), 0);
    EXPECT_EQ(DestText(), "from 1");
    // "shared" is in both packages. The log ends at package 1, so the first match wins and package
    // 2 is not opened.
    EXPECT_EQ(log, (Lines{"extracting \"shared\" to \"" + Dest() + "\"", "trying " + data + "/pak1.pak"}));

    log.clear();
    EXPECT_EQ(ExtractGameFile("packed", Dest()), 0);  // the same destination is overwritten
    EXPECT_EQ(DestText(), "zzzzzzzz");
    EXPECT_EQ(log, (Lines{"extracting \"packed\" to \"" + Dest() + "\"", "trying " + data + "/pak1.pak",
                          "trying " + data + "/pak2.pak"}));

    log.clear();
    EXPECT_EQ(ExtractGameFile("four", Dest()), 1);
    EXPECT_EQ(DestText(), "zzzzzzzz");  // untouched
    EXPECT_EQ(log, (Lines{"extracting \"four\" to \"" + Dest() + "\"", "trying " + data + "/pak1.pak",
                          "trying " + data + "/pak2.pak", "not found: four"}));
}

TEST_F(Lookup, NothingIsFoundWithoutPackageOne)
{
    // Numbering starts at 1, so package 0 is ignored and the log below has no "trying" line.
    Pak(0, PakBuilder().Add("zero", Text("0")));
    EXPECT_FALSE(GameFileExists("zero"));
    EXPECT_EQ(ExtractGameFile("zero", Dest()), 1);
    EXPECT_FALSE(FileExists(Dest()));
    EXPECT_EQ(log, (Lines{"extracting \"zero\" to \"" + Dest() + "\"", "not found: zero"}));

    // A data directory that does not exist counts as "not found" and raises no error.
    data = root + "/missing";
    EXPECT_FALSE(GameFileExists("zero"));
}

TEST_F(Lookup, ALooseFileWinsOverThePackages)
{
    Pak(1, PakBuilder().Add("skins/a.wal", Text("packed")));
    Loose("skins/a.wal", "loose");
    // The old content is longer than the new, so a copy that did not shorten the file would leave
    // a tail behind.
    WriteBytes(Dest(), Text("an older and longer file"));
    EXPECT_EQ(ExtractGameFile("skins/a.wal", Dest()), 0);
    EXPECT_EQ(DestText(), "loose");
    EXPECT_EQ(log, Lines{"using existing file \"" + data + "/skins/a.wal\""});
    // InPakFiles() looks past loose files, so it still sees the packed copy; the loose-only name
    // further down is the opposite case.
    EXPECT_TRUE(InPakFiles("skins/a.wal"));
    EXPECT_TRUE(GameFileExists("skins/a.wal"));

    Loose("skins/only.wal", "only loose");
    EXPECT_TRUE(GameFileExists("skins/only.wal"));
    EXPECT_FALSE(InPakFiles("skins/only.wal"));
}

TEST_F(Lookup, CaseAndSlashesMustMatchThePackage)
{
    Pak(1, PakBuilder().Add("skins/a.wal", Text("packed")));
    for (const char* name : {"Skins/a.wal", "skins\\a.wal", "skins/a.WAL"}) {
        EXPECT_FALSE(GameFileExists(name)) << name;
        EXPECT_EQ(ExtractGameFile(name, Dest()), 1) << name;
    }
}

TEST_F(Lookup, APackageWithoutTheMagicIsSkipped)
{
    // A package with a wrong magic is passed over but does not count as a gap, so package 2 is
    // still searched.
    Pak(1, PakBuilder().Magic("PAKC").Add("a", Text("from 1")).Add("only1", Text("1")));
    Pak(2, PakBuilder().Add("a", Text("from 2")));
    EXPECT_EQ(ExtractGameFile("a", Dest()), 0);
    EXPECT_EQ(DestText(), "from 2");
    EXPECT_EQ(log, (Lines{"extracting \"a\" to \"" + Dest() + "\"", "trying " + data + "/pak1.pak",
                          "trying " + data + "/pak2.pak"}));
    EXPECT_TRUE(InPakFiles("a"));
    EXPECT_FALSE(InPakFiles("only1"));
    EXPECT_FALSE(GameFileExists("only1"));
}

TEST_F(Lookup, PathsOutsideTheDataDirectoryAreNeverLoose)
{
    WriteBytes(root + "/outside.wal", Text("outside"));
    // The folder must exist for "skins/../../outside.wal" to lead to the real file. Otherwise the
    // name would fail just because its path does not resolve.
    std::filesystem::create_directories(data + "/skins");
    const std::string absolute = root + "/outside.wal";
    for (const std::string& name : {std::string("../outside.wal"), std::string("skins/../../outside.wal"), absolute}) {
        EXPECT_FALSE(GameFileExists(name)) << name;
        EXPECT_EQ(ExtractGameFile(name, Dest()), 1) << name;
        EXPECT_FALSE(FileExists(Dest())) << name;
    }
    // With an empty data directory the loose path of an absolute name would be the name itself.
    std::string saved = data;
    data = "";
    EXPECT_FALSE(GameFileExists(absolute));
    data = saved;

    // A package may still list such a name, and then it is found there.
    Pak(1, PakBuilder().Add("../outside.wal", Text("listed")));
    // In a package the name is compared as plain text, so the dots have no meaning there.
    EXPECT_TRUE(GameFileExists("../outside.wal"));
    EXPECT_EQ(ExtractGameFile("../outside.wal", Dest()), 0);
    EXPECT_EQ(DestText(), "listed");
}

TEST_F(Lookup, ErrorsEndTheLookupAndReleaseThePackage)
{
    // A loose file that cannot be copied raises its error.
    Loose("a.wal", "loose");
    try {
        ExtractGameFile("a.wal", root + "/no/such/folder/dest.wal");
        ADD_FAILURE() << "no error";
    } catch (const QorError& e) {
        EXPECT_STREQ(e.what(), "File not found");
    }

    // A damaged package 1 ends the search before package 2.
    Pak(1, PakBuilder().AddStream("b", {0x00, 0x41, 0xC0, 0x05, 0xFF}, 3));
    Pak(2, PakBuilder().Add("b", Text("fine")));
    log.clear();
    try {
        ExtractGameFile("b", Dest());
        ADD_FAILURE() << "no error";
    } catch (const QorError& e) {
        EXPECT_STREQ(e.what(), kDamagedPakEntry);
    }
    // The last line names package 1: the error stopped the search, although package 2 has an
    // intact entry of the same name. A wrong magic, by contrast, lets the search go on.
    EXPECT_EQ(log.back(), "trying " + data + "/pak1.pak");
    EXPECT_FALSE(FileExists(Dest()));
    EXPECT_FALSE(PakContains("b"));  // no directory stays loaded
}
