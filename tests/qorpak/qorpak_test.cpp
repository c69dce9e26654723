// qorpak's commands, run in the test's process (RunQorpak); the program
// itself is run by qorpak_program_test.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <random>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "pak/pakarchive.h"
#include "pak/pakfiles.h"
#include "platform/fileio.h"
#include "platform/ioerror.h"
#include "qorpak/qorpak.h"
#include "tests/support/pakbuilder.h"
#include "tests/support/testsupport.h"
#include "meshscope/gamedata/qorwals.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// Drives qorpak's commands through RunQorpak in the test's own process, with string streams in
// place of the real output. Packages come either from the create command or from PakBuilder, which
// can also make damaged ones; the results are checked through exit status, exact messages and the
// tree of files on disk. Tests that change something shared by the whole process, such as the data
// folder, the working folder or the write fault, put it back before they end. Status 1 means that
// some of the work failed, 2 that the command line was wrong.
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The status starts at -1, which no test expects, so a run that never set it cannot pass for a
// success.
struct ToolRun {
    int status = -1;
    std::string out, err;
};

// The terminal flag tells the tool whether to behave as if its output were a terminal; nothing is
// asked of the real one, so the tests run alike in a shell and in a script.
ToolRun Qorpak(const std::vector<std::string>& args, bool terminal = false)
{
    std::ostringstream out, err;
    ToolRun run;
    run.status = RunQorpak(args, {out, err, terminal});
    run.out = out.str();
    run.err = err.str();
    return run;
}

// The same seed gives the same bytes on each platform, since the standard fixes what mt19937
// produces. Such bytes have no runs or repeats worth packing, so they stand for data that does not
// compress.
Bytes Noise(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& v : b)
        v = static_cast<uint8_t>(rng());
    return b;
}

// Every regular file below a folder, by its path relative to it.
std::map<std::string, Bytes> Tree(const std::string& root)
{
    // A map keeps the names sorted, which lets a test compare them with a plain list. Empty
    // folders leave no trace in it, and a root that does not exist makes the iterator throw.
    std::map<std::string, Bytes> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file())
            files[fs::relative(e.path(), root).generic_string()] = ReadBytes(e.path().string());
    return files;
}

void Put(const std::string& path, const Bytes& bytes)
{
    // Creates the folders above the file first, since opening a file for writing does not.
    fs::create_directories(fs::path(path).parent_path());
    WriteBytes(path, bytes);
}

class QorpakTool : public ::testing::Test {
protected:
    void SetUp() override { dir = ScratchDir("qorpak"); }
    std::string dir;
};

} // namespace

TEST_F(QorpakTool, CreateThenExtractGivesTheFolderBackByteForByte)
{
    const std::string src = dir + "/src";
    // Each value stands five times and the pattern repeats every 35 bytes, so 70000 bytes hold
    // 2000 equal periods and compress well.
    Bytes wave(70000);
    for (size_t k = 0; k < wave.size(); ++k)
        wave[k] = static_cast<uint8_t>((k / 5) % 7);
    Put(src + "/models/demo/demo.mvm", wave);
    Put(src + "/models/demo/skin.wal", Noise(5000, 1));
    Put(src + "/textures/empty", {});
    Put(src + "/a name with spaces and \xc3\xa9", Text("utf-8"));
    Put(src + "/" + std::string(50, 'd') + "/x.wal", Text("56 bytes of name"));  // 50 + 1 + 5 = 56
    Put(src + "/Zz", Text("sorted by byte value: capitals first"));
    // A package holds files only, so this folder must neither appear in the list nor disturb the
    // comparison after extracting.
    fs::create_directories(src + "/an/empty/folder");

    const std::string pak = dir + "/mod.pak";
    ToolRun create = Qorpak({"create", pak, src});
    ASSERT_EQ(create.status, 0) << create.err;
    EXPECT_EQ(create.err, "");

    ToolRun list = Qorpak({"list", pak});
    // The order is by byte value: Z is 0x5A and a is 0x61, so the capital comes first, although
    // the folder was filled in another order.
    EXPECT_EQ(list.out, "Zz\na name with spaces and \xc3\xa9\n" + std::string(50, 'd') +
                            "/x.wal\nmodels/demo/demo.mvm\nmodels/demo/skin.wal\ntextures/empty\n");

    // Compressed where that saves space: the wave shrinks, the noise would not.
    ToolRun longList = Qorpak({"list", "--long", pak});
    // The columns are name, full size, size in the package and form, with tabs between. The wave's
    // packed size is left open, so that the compressor may change.
    EXPECT_NE(longList.out.find("models/demo/demo.mvm\t70000\t"), std::string::npos);
    EXPECT_NE(longList.out.find("\tcompressed\n"), std::string::npos);
    EXPECT_NE(longList.out.find("models/demo/skin.wal\t5000\t5000\tstored\n"), std::string::npos);
    EXPECT_NE(longList.out.find("textures/empty\t0\t0\tstored\n"), std::string::npos);

    // The directory comes last, after the data.
    InputFile file(pak);
    PakDirectory directory(file);
    // The first operand is widened to 64 bits before adding, so the sum cannot wrap round if the
    // fields are 32 bits wide.
    EXPECT_EQ(directory.Header().dirOffset + uint64_t(directory.Header().dirLength), file.Size());

    EXPECT_EQ(Qorpak({"verify", pak}).status, 0);
    ToolRun extract = Qorpak({"extract", pak, "-C", dir + "/back"});
    ASSERT_EQ(extract.status, 0) << extract.err;
    // Equal although the empty folder is missing from the copy, because Tree lists files only.
    EXPECT_EQ(Tree(dir + "/back"), Tree(src));

    // --store keeps every entry as it is.
    ToolRun stored = Qorpak({"create", dir + "/stored.pak", src, "--store"});
    ASSERT_EQ(stored.status, 0) << stored.err;
    EXPECT_EQ(Qorpak({"list", "--long", dir + "/stored.pak"}).out.find("compressed"), std::string::npos);
    // Here the folder is joined to -C without a space; the other form was used above.
    Qorpak({"extract", dir + "/stored.pak", "-C" + dir + "/back2"});
    EXPECT_EQ(Tree(dir + "/back2"), Tree(src));
}

TEST_F(QorpakTool, APackageItCreatesIsReadByTheViewersLookups)
{
    Put(dir + "/src/models/demo/skin.wal", BlankWal(8, 8));
    Put(dir + "/src/env/32bit/sky.tga", Bytes(3000, 7));
    fs::create_directories(dir + "/data");
    ASSERT_EQ(Qorpak({"create", dir + "/data/pak1.pak", dir + "/src"}).status, 0);
    // The lambda holds a pointer to this fixture, so the source must be cleared before the test
    // ends. The checks in between are EXPECTs, which do not return early and skip that step.
    SetDataDirSource([this] { return dir + "/data"; });
    EXPECT_TRUE(GameFileExists("models/demo/skin.wal"));
    // ExtractGameFile returns 0 for success, unlike the lookups around it, which return true.
    EXPECT_EQ(ExtractGameFile("env/32bit/sky.tga", dir + "/sky.tga"), 0);
    EXPECT_EQ(ReadBytes(dir + "/sky.tga"), Bytes(3000, 7));
    RgbPicture picture;
    EXPECT_TRUE(ReadWalRgb("models/demo/skin.wal", picture));
    EXPECT_EQ(picture.width, 8);
    SetDataDirSource({});
}

TEST_F(QorpakTool, CreateRefusesWhatAPackageCannotHoldBeforeWritingAnything)
{
    // Each case lies just past a limit: 57 bytes where 56 fit, and 0x100000000 bytes, one more
    // than a 32-bit size can state.
    struct Case {
        const char* what;
        std::string file;  // below the folder
        uint64_t size;
        std::string message;
    } cases[] = {
        {"a name of 57 bytes", std::string(57, 'n'), 1, "is longer than the 56 bytes a package holds"},
        {"a backslash", "a\\b.wal", 1, "holds a backslash"},
        {"a file of 4 GiB", "huge.bin", 0x100000000ull, "a file of 4 GiB or more"},
    };
    for (const auto& c : cases) {
        const std::string src = dir + "/refuse";
        // Clears what the previous case left, so that each refusal is due to its own file alone.
        fs::remove_all(src);
        // A file that could be packed lies beside the bad one: one refusal must stop the whole
        // package.
        Put(src + "/fine.wal", Text("fine"));
        Put(src + "/" + c.file, {});
        fs::resize_file(src + "/" + c.file, c.size);  // sparse: takes no room
        const std::string pak = dir + "/refused.pak";
        // Written anew for each case, so that the comparison below shows whether the refused run
        // touched it.
        WriteBytes(pak, Text("an older package"));
        ToolRun run = Qorpak({"create", pak, src});
        EXPECT_EQ(run.status, 1) << c.what;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.what << ": " << run.err;
        EXPECT_NE(run.err.find("refused.pak: not written"), std::string::npos) << c.what;
        EXPECT_EQ(ReadBytes(pak), Text("an older package")) << c.what;
    }
    // No temporary file was left beside the package.
    size_t files = 0;
    // Does not go into subfolders, so the source files are not counted and the older package
    // should be the only one.
    for (const auto& e : fs::directory_iterator(dir))
        files += e.is_regular_file();
    EXPECT_EQ(files, 1u);

    // A missing source folder is a failure of the work, status 1, not wrong usage.
    EXPECT_EQ(Qorpak({"create", dir + "/x.pak", dir + "/no such folder"}).status, 1);
    EXPECT_FALSE(FileExists(dir + "/x.pak"));
}

TEST_F(QorpakTool, ThePackageBeingWrittenIsNotPackedIntoItself)
{
    Put(dir + "/src/a.wal", Text("a"));
    ASSERT_EQ(Qorpak({"create", dir + "/src/pak1.pak", dir + "/src"}).status, 0);
    // The second run is the real test: the package of the first now lies in the folder being
    // packed.
    ASSERT_EQ(Qorpak({"create", dir + "/src/pak1.pak", dir + "/src"}).status, 0);
    EXPECT_EQ(Qorpak({"list", dir + "/src/pak1.pak"}).out, "a.wal\n");
}

TEST_F(QorpakTool, ExtractRefusesEveryNameThatCouldLeaveTheFolder)
{
    const std::string pak = dir + "/evil.pak";
    // Sound entries stand at both ends, so the test shows that extraction goes on after a refusal.
    PakBuilder()
        .Add("fine/one.wal", Text("1"))
        .Add("/etc/absolute", Text("x"))
        .Add("../up", Text("x"))
        .Add("a/../../up2", Text("x"))
        .Add("..", Text("x"))
        .Add("back\\slash", Text("x"))
        .Add("double//slash", Text("x"))
        .Add("trailing/", Text("x"))
        .Add("", Text("x"))
        .Add("fine/two.wal", Text("2"))
        .Write(pak);
    // The target lies two folders below the scratch folder, so a name that climbs out of it, such
    // as ../up, would land in out, where the tree comparison sees it.
    fs::create_directories(dir + "/out/inner");
    ToolRun run = Qorpak({"extract", pak, "-C", dir + "/out/inner"});
    EXPECT_EQ(run.status, 1);
    struct Case {
        const char* name;
        const char* reason;
    } cases[] = {
        {"/etc/absolute", "absolute path"}, {"../up", "'..' component"}, {"a/../../up2", "'..' component"},
        {"..", "'..' component"},           {"back\\slash", "backslash"},  {"double//slash", "empty component"},
        {"trailing/", "empty component"},   {"", "the name is empty"},
    };
    for (const auto& c : cases) {
        const std::string line = std::string("qorpak: '") + c.name + "': not extracted: ";
        const size_t at = run.err.find(line);
        ASSERT_NE(at, std::string::npos) << c.name << "\n" << run.err;
        // Cuts out the one line for this entry before looking for the reason; a search of the
        // whole text could find the reason given for another entry.
        EXPECT_NE(run.err.substr(at, run.err.find('\n', at) - at).find(c.reason), std::string::npos) << c.name;
    }
    // The sound entries are still extracted, and nothing lands elsewhere.
    EXPECT_EQ(Tree(dir + "/out"), (std::map<std::string, Bytes>{{"inner/fine/one.wal", Text("1")},
                                                                {"inner/fine/two.wal", Text("2")}}));
    EXPECT_FALSE(fs::exists(dir + "/up"));
    // This is where ../up would land from out/inner.
    EXPECT_FALSE(fs::exists(dir + "/out/up"));
}

TEST_F(QorpakTool, ExtractNeverWritesThroughASymbolicLink)
{
    const std::string pak = dir + "/p.pak";
    PakBuilder().Add("models/a.wal", Text("a")).Add("skin.wal", Text("s")).Add("ok/b.wal", Text("b")).Write(pak);
    fs::create_directories(dir + "/elsewhere");
    fs::create_directories(dir + "/out");
    // One link stands in for a folder on the way to an entry, the other for the entry's own file.
    // The second points at a file that does not exist, so following it would create one.
    fs::create_directory_symlink(dir + "/elsewhere", dir + "/out/models");
    fs::create_symlink(dir + "/elsewhere/target", dir + "/out/skin.wal");
    ToolRun run = Qorpak({"extract", pak, "-C", dir + "/out"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("'models/a.wal': not extracted: " + dir + "/out/models is a symbolic link"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("'skin.wal': not extracted"), std::string::npos) << run.err;
    // Still empty, so neither link was followed.
    EXPECT_TRUE(fs::is_empty(dir + "/elsewhere"));
    EXPECT_EQ(ReadBytes(dir + "/out/ok/b.wal"), Text("b"));
}

TEST_F(QorpakTool, ExtractChoosesByNameOrMask)
{
    const std::string pak = dir + "/p.pak";
    PakBuilder()
        .Add("models/demo/skin.wal", Text("1"))
        .Add("models/demo/sub/deep.wal", Text("2"))
        .Add("models/other/skin.wal", Text("3"))
        .Add("models/demo/skin.wal", Text("later twin"))
        .Add("textures/a.wal", Text("4"))
        .Add("textures/b.wal", Text("5"))
        .Add("sound/x.bin", Text("6"))
        .Add("sound/x.bim", Text("7"))
        .Add("sound/x.bix", Text("8"))
        .Write(pak);
    // The expected names are sorted, as Tree returns them, and not in the order of the masks or of
    // the package.
    struct Case {
        std::vector<std::string> masks;
        std::vector<std::string> written;
        int status;
    } cases[] = {
        {{"models/*/*.wal"}, {"models/demo/skin.wal", "models/other/skin.wal"}, 0},
        {{"textures/a.wal", "models/demo/sub/*"}, {"models/demo/sub/deep.wal", "textures/a.wal"}, 0},
        {{"models/*"}, {}, 1},
        {{"nothing", "textures/?.wal"}, {"textures/a.wal", "textures/b.wal"}, 1},
        {{"sound/x.bi[mn]"}, {"sound/x.bim", "sound/x.bin"}, 0},
        {{"textures/[!a]*", "sound/x.bi[^m-n]"}, {"sound/x.bix", "textures/b.wal"}, 0},
        {{"*.wal"}, {}, 1},  // whole game paths: no entry lies at the top
    };
    int round = 0;
    for (const auto& c : cases) {
        // A new folder for each case, since files of an earlier one would count as written.
        const std::string out = dir + "/out" + std::to_string(round++);
        std::vector<std::string> args = {"extract", pak, "-C", out};
        args.insert(args.end(), c.masks.begin(), c.masks.end());
        ToolRun run = Qorpak(args);
        EXPECT_EQ(run.status, c.status) << c.masks[0] << ": " << run.err;
        std::vector<std::string> written;
        // When nothing matched, the folder may not exist, and Tree would throw on it.
        if (fs::exists(out))
            for (const auto& [name, bytes] : Tree(out))
                written.push_back(name);
        EXPECT_EQ(written, c.written) << c.masks[0];
        // One mask without a match is enough for status 1, even when another mask in the same
        // command wrote files. The fourth case writes two textures and still fails because of
        // "nothing".
        if (c.status == 1) {
            EXPECT_NE(run.err.find("no entry of " + pak + " matches"), std::string::npos) << run.err;
        }
    }
    // Of two entries of one name, the first is the one the game reads.
    EXPECT_EQ(ReadBytes(dir + "/out0/models/demo/skin.wal"), Text("1"));
}

TEST_F(QorpakTool, VerifyReportsEachDamagedEntry)
{
    // Covers the entry data and the package's own structure. The stream that ends early gives 0x41
    // and 0x42 before its end, hence 2 of 5 bytes. Entries are reported in directory order, and a
    // fault in one does not keep the next from being checked.
    struct Case {
        const char* what;
        PakBuilder pak;
        std::string report;  // "" when sound
    } cases[] = {
        {"a sound package",
         PakBuilder().Add("a", Text("as is")).AddCompressed("b", Bytes(9000, 3)).AddRaw("empty", 12, 0, 0, 0), ""},
        {"a damaged stream", PakBuilder().Add("a", Text("x")).AddStream("b", {0x05, 0x41}, 6),
         "b: Damaged package entry\n"},
        {"a stream that ends early", PakBuilder().AddStream("c", {0x01, 0x41, 0x42, 0xFF}, 5),
         "c: stream ends after 2 of 5 bytes\n"},
        {"a length its stream cannot give", PakBuilder().AddStream("d", {0x41, 0xFF}, 0xFFFFFFF0u),
         "d: Damaged package entry\n"},
        {"stored data past the end", PakBuilder().AddRaw("e", 12, 1000, 0, 0).AddRaw("f", 0xFFFFFF00u, 1, 1, 1),
         "e: data past the end of the file\nf: data past the end of the file\n"},
        {"a wrong magic", PakBuilder().Magic("KCAP").Add("a", Text("x")),
         "P: not a package file (it does not begin with PACK)\n"},
        {"a directory past the end", PakBuilder().Add("a", Text("x")).DirLength(1000),
         "P: the directory runs past the end of the file\n"},
    };
    for (auto& c : cases) {
        const std::string pak = dir + "/P";
        c.pak.Write(pak);
        const auto cwd = fs::current_path();
        // Run from inside the folder, so that the report names the package as just P and the
        // expected text needs no scratch path. The working folder belongs to the process and is
        // put back before anything is checked.
        fs::current_path(dir);
        ToolRun run = Qorpak({"verify", "P"});
        fs::current_path(cwd);
        EXPECT_EQ(run.out, c.report) << c.what;
        EXPECT_EQ(run.status, c.report.empty() ? 0 : 1) << c.what;
    }
    // Four bytes hold the magic but not the offset and length that follow it, so the right first
    // word alone must not be enough.
    WriteBytes(dir + "/short.pak", Text("PACK"));
    EXPECT_EQ(Qorpak({"verify", dir + "/short.pak"}).out, dir + "/short.pak: shorter than a package header\n");
}

TEST_F(QorpakTool, DamagedEntriesFailExtractAndCatButSpareTheRest)
{
    const std::string pak = dir + "/p.pak";
    PakBuilder().AddStream("bad", {0x05, 0x41}, 6).Add("good", Text("good")).Write(pak);
    ToolRun run = Qorpak({"extract", pak, "-C", dir + "/out"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("'bad': Damaged package entry"), std::string::npos) << run.err;
    // The damaged entry leaves no file at all, not even a short or empty one.
    EXPECT_EQ(Tree(dir + "/out"), (std::map<std::string, Bytes>{{"good", Text("good")}}));

    ToolRun cat = Qorpak({"cat", pak, "bad"});
    EXPECT_EQ(cat.status, 1);
    // Nothing is printed for a damaged entry, so a reader of the output never takes its sound
    // beginning for the whole.
    EXPECT_EQ(cat.out, "");
    EXPECT_EQ(Qorpak({"cat", pak, "good"}).out, "good");
    ToolRun missing = Qorpak({"cat", pak, "none"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "qorpak: " + pak + ": no entry named 'none'\n");
}

TEST_F(QorpakTool, UsageErrorsAndHelp)
{
    // The messages are compared in full. Wrong usage names the command's form and points to the
    // help; the last case, a missing file, is status 1 and does neither.
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* err;
    } cases[] = {
        {{}, 2, "qorpak: no command given (see 'qorpak --help')\n"},
        {{"unpack", "p.pak"}, 2, "qorpak: unknown command 'unpack' (see 'qorpak --help')\n"},
        {{"--bogus"}, 2, "qorpak: unknown option '--bogus' (see 'qorpak --help')\n"},
        {{"list"}, 2, "qorpak: too few arguments for 'list': qorpak list PAK [--long] (see 'qorpak --help')\n"},
        {{"list", "a", "b"}, 2, "qorpak: too many arguments for 'list': qorpak list PAK [--long] (see 'qorpak --help')\n"},
        {{"cat", "p.pak"}, 2, "qorpak: too few arguments for 'cat': qorpak cat PAK NAME (see 'qorpak --help')\n"},
        {{"list", "p.pak", "--store"}, 2, "qorpak: unknown option '--store' for 'list' (see 'qorpak --help')\n"},
        {{"extract", "p.pak", "-C"}, 2, "qorpak: option '-C' needs a folder (see 'qorpak --help')\n"},
        {{"create", "p.pak"}, 2,
         "qorpak: too few arguments for 'create': qorpak create PAK DIR [--store] (see 'qorpak --help')\n"},
        {{"list", "no such.pak"}, 1, "qorpak: no such.pak: File not found\n"},
    };
    for (const auto& c : cases) {
        ToolRun run = Qorpak(c.args);
        // The first case has no arguments, and args[0] of an empty vector must not be read.
        EXPECT_EQ(run.status, c.status) << (c.args.empty() ? "" : c.args[0]);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
    }
    ToolRun help = Qorpak({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, QorpakUsageText());
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(Qorpak({"--version"}).out.rfind("qorpak ", 0), 0u);

    // A name that begins with "-" after "--".
    PakBuilder().Add("-dash", Text("d")).Write(dir + "/p.pak");
    // Without the "--" the name would be taken for an option.
    EXPECT_EQ(Qorpak({"cat", dir + "/p.pak", "--", "-dash"}).out, "d");
}

// The bar itself is the one of platform/progressbar (its own tests): here,
// that quick work draws none even on a terminal, and a script sees none.
TEST_F(QorpakTool, NoProgressBarForQuickWorkOrWithoutATerminal)
{
    PakBuilder many;
    for (int k = 0; k < 101; ++k)
        many.Add(std::to_string(k) + ".wal", Text("x"));
    many.Write(dir + "/many.pak");
    for (bool terminal : {true, false}) {
        for (const char* command : {"extract", "verify"}) {
            // Only extract takes a target folder; verify with -C would end as wrong usage.
            std::vector<std::string> args = {command, dir + "/many.pak"};
            if (std::string(command) == "extract")
                args.insert(args.end(), {"-C", dir + "/out"});
            ToolRun run = Qorpak(args, terminal);
            EXPECT_EQ(run.status, 0) << command;
            EXPECT_EQ(run.err, "") << command << (terminal ? " on a terminal" : "");
        }
        // Packs the folder that extract has just filled, so it has to come after the inner loop.
        ToolRun create = Qorpak({"create", dir + "/again.pak", dir + "/out"}, terminal);
        EXPECT_EQ(create.err, "");
    }
}

TEST_F(QorpakTool, ADiskThatCannotBeFlushedStopsTheExtractionWithAMessage)
{
    PakBuilder many;
    // Each file holds its own number, which lets the end of the test work out the right contents
    // from the name alone.
    for (int k = 0; k < 3000; ++k)
        many.Add("set/" + std::to_string(k) + ".wal", Text(std::to_string(k)));
    many.Write(dir + "/many.pak");
    std::atomic<int> flushes = 0;
    // Fails only the second flush of the file system. The && stops early for other steps, so they
    // are not counted, and 0 lets a step go ahead. The first flush succeeds, which gives the run
    // some entries to keep.
    SetAtomicWriteFault([&](AtomicWriteStep step) {
        return step == AtomicWriteStep::SyncFileSystem && ++flushes == 2 ? EIO : 0;
    });
    ToolRun run = Qorpak({"extract", dir + "/many.pak", "-C", dir + "/out"});
    // The fault is set for the whole process and refers to the local counter, so it is removed
    // before any check can end the test.
    SetAtomicWriteFault({});
    EXPECT_EQ(run.status, 1);
    // The number of entries taken away is left open, as it depends on how many are written between
    // two flushes.
    const std::regex said("qorpak: " + dir + "/out: " + IoErrorText(EIO) +
                          " while flushing to disk: the extraction stopped, and the [0-9]+ entries written since the "
                          "last flush were taken away\n");
    EXPECT_TRUE(std::regex_match(run.err, said)) << run.err;
    // What is there is whole, and nothing else.
    const auto files = Tree(dir + "/out");
    // Entries from before the first flush stay, while those after it are gone, so the count lies
    // strictly between none and all 3000.
    EXPECT_GT(files.size(), 0u);
    EXPECT_LT(files.size(), 3000u);
    // Takes the number out of the name by dropping "set/" and ".wal", four characters each:
    // "set/12.wal" has 10, so 10 - 8 = 2 are taken from position 4, giving "12".
    for (const auto& [name, bytes] : files)
        EXPECT_EQ(bytes, Text(name.substr(4, name.size() - 8))) << name;
}
