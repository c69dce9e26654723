// The package browser's list without its window: which packages and
// entries it holds, the marks of entries the lookups would not use, reading
// one listed entry, and extraction to a folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "pak/pakfiles.h"
#include "platform/fileio.h"
#include "platform/ioerror.h"
#include "tests/support/pakbuilder.h"
#include "tests/support/testsupport.h"
#include "meshscope/gamedata/pakindex.h"
#include "meshscope/gamedata/qorwals.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

struct Row {
    std::string name;
    int package;  // N of pakN.pak
    PakEntryMark mark;
    int shadowedBy;  // N, for Shadowed
    bool operator==(const Row&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Row& r)
{
    return out << r.name << " pak" << r.package << " mark " << int(r.mark) << " by pak" << r.shadowedBy;
}

std::vector<Row> Rows(const GamePackages& list)
{
    std::vector<Row> rows;
    for (const GamePakEntry& e : list.entries)
        rows.push_back({std::string(list.Name(e)), list.packages[e.package].number, e.mark,
                        e.mark == PakEntryMark::Shadowed ? list.packages[e.shadowedBy].number : 0});
    return rows;
}

class PakIndex : public ScratchGameData, public ::testing::Test {
protected:
    PakIndex() : ScratchGameData("pakindex", "") {}
    void Pak(int n, const PakBuilder& b) { b.Write(data_ + "/pak" + std::to_string(n) + ".pak"); }
    void Loose(const std::string& gamePath)
    {
        fs::create_directories(fs::path(data_ + "/" + gamePath).parent_path());
        WriteBytes(data_ + "/" + gamePath, Text("loose"));
    }
};

constexpr auto kUsed = PakEntryMark::Used;
constexpr auto kShadowed = PakEntryMark::Shadowed;
constexpr auto kLoose = PakEntryMark::LooseOverrides;

} // namespace

TEST_F(PakIndex, ListsWhatTheLookupsTryAndMarksWhatTheyDoNotUse)
{
    Pak(1, PakBuilder().Add("a.wal", Text("1a")).Add("skins/b.wal", Text("1b")).Add("a.wal", Text("1a again")));
    Pak(2, PakBuilder().Add("skins/b.wal", Text("2b")).Add("c.wal", Text("2c")).Add("models/m/d.wal", Text("2d")));
    Pak(4, PakBuilder().Add("after the gap", Text("4")));
    Loose("models/m/d.wal");
    // A path that climbs out of the data directory is never taken as a loose file.
    WriteBytes(dir_ + "/outside.wal", Text("outside"));
    Pak(3, PakBuilder());  // closes the gap: pak4 is tried now
    Pak(5, PakBuilder().Add("../outside.wal", Text("5")));

    const GamePackages list = ListGamePackages();
    ASSERT_EQ(list.packages.size(), 5u);
    EXPECT_EQ(list.packages[1].path, data_ + "/pak2.pak");
    EXPECT_TRUE(list.notes.empty());
    EXPECT_EQ(Rows(list), (std::vector<Row>{
                              {"a.wal", 1, kUsed, 0},
                              {"skins/b.wal", 1, kUsed, 0},
                              {"a.wal", 1, kShadowed, 1},  // the first entry of a name wins, as in the lookups
                              {"skins/b.wal", 2, kShadowed, 1},
                              {"c.wal", 2, kUsed, 0},
                              {"models/m/d.wal", 2, kLoose, 0},
                              {"after the gap", 4, kUsed, 0},
                              {"../outside.wal", 5, kUsed, 0},
                          }));
    // What the marks say is what the lookups do.
    EXPECT_EQ(ExtractGameFile("skins/b.wal", dir_ + "/out"), 0);
    EXPECT_EQ(ReadBytes(dir_ + "/out"), Text("1b"));
}

TEST_F(PakIndex, StopsWhereTheNumberingStopsAndNotesWhatItPassesOver)
{
    Pak(1, PakBuilder().Add("one", Text("1")));
    Pak(2, PakBuilder().Magic("KCAP").Add("two", Text("2")));
    Pak(3, PakBuilder().Add("three", Text("3")).DirLength(5000));
    Pak(4, PakBuilder().Add("four", Text("4")));
    GamePackages list = ListGamePackages();
    EXPECT_EQ(Rows(list), (std::vector<Row>{{"one", 1, kUsed, 0}}));
    EXPECT_EQ(list.notes, (std::vector<std::string>{
                              "pak2.pak is not a package file; the lookups pass over it",
                              "pak3.pak: Read beyond end of file; the packages after it are not read",
                          }));

    fs::remove(data_ + "/pak1.pak");
    list = ListGamePackages();
    EXPECT_TRUE(list.packages.empty());
    EXPECT_TRUE(list.entries.empty());
}

TEST_F(PakIndex, ReadsTheListedEntryItselfUntilItsPackageChanges)
{
    Pak(1, PakBuilder().Add("x", Text("first")).AddCompressed("x", Bytes(3000, 9)));
    GamePackages list = ListGamePackages();
    ASSERT_EQ(list.entries.size(), 2u);
    EXPECT_EQ(ReadGamePakEntry(list, list.entries[0]), Text("first"));
    EXPECT_EQ(ReadGamePakEntry(list, list.entries[1]), Bytes(3000, 9));  // the shadowed copy, when asked for

    Pak(1, PakBuilder().Add("x", Text("other")).Add("y", Text("longer now")));
    EXPECT_EQ(ErrorTextOf([&] { ReadGamePakEntry(list, list.entries[0]); }), kPackageChanged);
    list = ListGamePackages();
    EXPECT_EQ(ReadGamePakEntry(list, list.entries[0]), Text("other"));
}

TEST_F(PakIndex, ExtractsBelowAFolderAndStopsWhenAsked)
{
    Pak(1, PakBuilder()
               .Add("models/a.wal", Text("a"))
               .Add("../escape.wal", Text("x"))
               .Add("models/b.wal", Text("b"))
               .AddStream("damaged.wal", {0x05, 0x41}, 6)
               .Add("c.wal", Text("c")));
    Pak(2, PakBuilder().Add("models/a.wal", Text("a from pak2")));
    const GamePackages list = ListGamePackages();
    const std::string out = dir_ + "/out";
    fs::create_directories(out);

    // Everything: one file per game path (the first listed), and a reason for each refusal.
    PakExtraction all = ExtractGamePakEntries(list, list.entries, out, {});
    EXPECT_EQ(all.written, 3u);
    EXPECT_FALSE(all.cancelled);
    EXPECT_EQ(all.problems, (std::vector<std::string>{"../escape.wal: the name has a '..' component",
                                                      "damaged.wal: Damaged package entry"}));
    EXPECT_EQ(ReadBytes(out + "/models/a.wal"), Text("a"));
    EXPECT_FALSE(fs::exists(dir_ + "/escape.wal"));

    // Stopped before the third entry: what was written but not yet put in
    // place (the whole batch here) is taken away; nothing else is there,
    // no temporary file either.
    const std::string part = dir_ + "/part";
    fs::create_directories(part);
    std::vector<size_t> asked;
    PakExtraction stopped = ExtractGamePakEntries(list, list.entries, part, [&](size_t done) {
        asked.push_back(done);
        return done < 3;
    });
    EXPECT_TRUE(stopped.cancelled);
    EXPECT_EQ(asked, (std::vector<size_t>{0, 1, 2, 3}));
    std::vector<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(part))
        if (e.is_regular_file())
            files.push_back(fs::relative(e.path(), part).generic_string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, std::vector<std::string>{});
    EXPECT_EQ(stopped.written, 0u);
}
