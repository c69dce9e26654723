// Entries written out below a folder in batches (ExtractEntriesBelow): every
// byte of many entries over several batches, files that were there before,
// names and paths that are refused, a stop half-way and a disk that cannot
// be flushed. Whatever happens, no temporary file is left and every file
// under an entry's name is that entry whole.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <map>
#include <sys/stat.h>

#include "pak/pakextract.h"
#include "platform/fileio.h"
#include "platform/ioerror.h"
#include "tests/support/testsupport.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

struct Entry {
    std::string name;
    Bytes bytes;
};

// A texture set: `count` entries of a few hundred bytes in 40 folders.
std::vector<Entry> TextureSet(size_t count)
{
    std::vector<Entry> entries;
    for (size_t k = 0; k < count; ++k) {
        // Sizes run from 200 to 499 bytes and start again every 300 entries, so entry 299 has 499
        // bytes and entry 300 has 200. The bytes count up from k * 7 modulo 256, so a file cut
        // short or the bytes of a neighbouring entry show in a comparison.
        Bytes bytes(200 + k % 300);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<uint8_t>(k * 7 + i);
        // Integer division spreads the set evenly: of 5000 entries, 0 to 124 go to set0, 125 is
        // the first in set1 and 4999 lands in set39.
        entries.push_back({"textures/set" + std::to_string(k * 40 / count) + "/tex" + std::to_string(k) + ".wal",
                           std::move(bytes)});
    }
    return entries;
}

// The callbacks refer to `entries` instead of copying it, and name() hands out a view into its
// strings, so the vector must outlive the source and stay unchanged meanwhile. bytes() returns a
// copy.
EntrySource SourceOf(const std::vector<Entry>& entries)
{
    EntrySource source;
    source.count = entries.size();
    source.name = [&entries](size_t k) { return std::string_view(entries[k].name); };
    source.bytes = [&entries](size_t k) { return entries[k].bytes; };
    return source;
}

// Every regular file below a folder, by its path relative to it.
std::map<std::string, Bytes> Tree(const std::string& root)
{
    std::map<std::string, Bytes> files;
    // is_regular_file() follows links, so the second test is what keeps a link to a file out of
    // the map. By default the iterator does not enter linked folders either.
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file() && !e.is_symlink())
            files[fs::relative(e.path(), root).generic_string()] = ReadBytes(e.path().string());
    return files;
}

// Checks that every file below `root` is a whole entry (no temporary file,
// no part of one) and returns how many there are.
size_t WholeEntries(const std::string& root, const std::vector<Entry>& entries)
{
    std::map<std::string, const Bytes*> byName;
    for (const Entry& e : entries)
        byName[e.name] = &e.bytes;
    size_t whole = 0;
    for (const auto& [name, bytes] : Tree(root)) {
        auto it = byName.find(name);
        // A temporary file left behind has a name that no entry has, so it ends up here and fails
        // the test without being counted.
        if (it == byName.end()) {
            ADD_FAILURE() << "a file that is no entry: " << name;
            continue;
        }
        EXPECT_EQ(bytes, *it->second) << name;
        whole += bytes == *it->second;
    }
    return whole;
}

class ExtractBelow : public ::testing::Test {
protected:
    // The fault hook outlives the test body, while its lambda may refer to locals of that body.
    // Clearing it here also covers a test that a fatal assertion ended early.
    void TearDown() override { SetAtomicWriteFault({}); }
    std::string dir_ = ScratchDir("pakextract");
};

} // namespace

TEST_F(ExtractBelow, ManyEntriesOverSeveralBatchesArriveWhole)
{
    const std::vector<Entry> entries = TextureSet(5000);
    std::vector<size_t> handled;
    ExtractionEvents events;
    events.handled = [&](size_t k) { handled.push_back(k); };
    events.failed = [&](size_t k, bool, const std::string& problem) { ADD_FAILURE() << k << ": " << problem; };
    const ExtractionResult result = ExtractEntriesBelow(dir_, SourceOf(entries), events);
    EXPECT_EQ(result.written, 5000u);
    EXPECT_FALSE(result.stopped);
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(WholeEntries(dir_, entries), 5000u);
    ASSERT_EQ(handled.size(), 5000u);
    // Each entry is reported once and in the order of the source, whichever batch it was written
    // in.
    for (size_t k = 0; k < handled.size(); ++k)
        ASSERT_EQ(handled[k], k);
}

TEST_F(ExtractBelow, FilesThatWereThereAreReplacedWholeWithTheirPermissions)
{
    // An older extraction of the same set, partly changed since.
    const std::vector<Entry> entries = TextureSet(3000);
    // Every third entry exists already: k = 0 gets 900 bytes, k = 3 gets 5. Entries have 200 to
    // 499 bytes, so neither length is right, and a tail of 0xEE would remain if the longer file
    // were overwritten without being cut.
    for (size_t k = 0; k < entries.size(); k += 3) {
        const std::string path = dir_ + "/" + entries[k].name;
        fs::create_directories(fs::path(path).parent_path());
        WriteBytes(path, Bytes(k % 2 ? 5 : 900, 0xEE));  // shorter and longer than the entry
    }
    // Entry 3 is one of those the loop has just written, so there is a file whose mode can be
    // narrowed and must survive the replacement.
    const std::string privateOne = dir_ + "/" + entries[3].name;
    ASSERT_EQ(::chmod(privateOne.c_str(), 0600), 0);

    const ExtractionResult result = ExtractEntriesBelow(dir_, SourceOf(entries), {});
    EXPECT_EQ(result.written, 3000u);
    EXPECT_EQ(WholeEntries(dir_, entries), 3000u);
    struct stat st {};
    ASSERT_EQ(::stat(privateOne.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(ExtractBelow, NamesAndPathsThatCouldLeadElsewhereAreRefusedAndTheRestWritten)
{
    // The target is a subfolder, so a write that escapes through ".." or a link lands in dir_ or
    // in elsewhere, where the last two checks look.
    fs::create_directories(dir_ + "/out");
    fs::create_directories(dir_ + "/elsewhere");
    fs::create_directory_symlink(dir_ + "/elsewhere", dir_ + "/out/linked");
    fs::create_symlink(dir_ + "/elsewhere/x", dir_ + "/out/link.wal");
    WriteBytes(dir_ + "/out/plain", Text("a file"));
    WriteBytes(dir_ + "/out/locked.wal", Text("read-only"));
    ASSERT_EQ(::chmod((dir_ + "/out/locked.wal").c_str(), 0444), 0);
    const std::string out = dir_ + "/out";
    // Order matters for two pairs: "file" must be there before "file/d.wal" needs a folder of that
    // name, and "deep/er/e.wal" creates the folder that "deep/er" then collides with.
    const std::vector<Entry> entries = {
        {"fine/a.wal", Text("a")},
        {"../up.wal", Text("x")},
        {"linked/b.wal", Text("x")},
        {"link.wal", Text("x")},
        {"plain/c.wal", Text("x")},
        {"locked.wal", Text("x")},
        {"file", Text("a file first")},
        {"file/d.wal", Text("x")},  // where the entry before put a file
        {"deep/er/e.wal", Text("e")},
        {"deep/er", Text("x")},  // where the entry before made a folder
        {"fine/f.wal", Text("f")},
    };
    struct Failure {
        bool refused;
        std::string problem;
        bool operator==(const Failure&) const = default;
    };
    std::map<std::string, Failure> failures;
    ExtractionEvents events;
    events.failed = [&](size_t k, bool refused, const std::string& problem) {
        failures[entries[k].name] = {refused, problem};
    };
    const ExtractionResult result = ExtractEntriesBelow(out, SourceOf(entries), events);
    // `refused` is true where the name itself, or a link or file on its path, rules the entry out.
    // It is false for an ordinary I/O error, as with the read-only file and the existing folder.
    // Seven of the eleven entries fail, which leaves the four written.
    EXPECT_EQ(failures, (std::map<std::string, Failure>{
                            {"../up.wal", {true, "the name has a '..' component"}},
                            {"linked/b.wal", {true, out + "/linked is a symbolic link"}},
                            {"link.wal", {true, out + "/link.wal is a symbolic link"}},
                            {"plain/c.wal", {true, out + "/plain is not a folder"}},
                            {"locked.wal", {false, "File access denied"}},
                            {"file/d.wal", {true, out + "/file is not a folder"}},
                            {"deep/er", {false, IoErrorText(EISDIR)}},
                        }));
    EXPECT_EQ(result.written, 4u);
    EXPECT_EQ(Tree(out), (std::map<std::string, Bytes>{{"deep/er/e.wal", Text("e")},
                                                      {"file", Text("a file first")},
                                                      {"fine/a.wal", Text("a")},
                                                      {"fine/f.wal", Text("f")},
                                                      {"locked.wal", Text("read-only")},
                                                      {"plain", Text("a file")}}));
    EXPECT_TRUE(fs::is_empty(dir_ + "/elsewhere"));
    EXPECT_FALSE(fs::exists(dir_ + "/up.wal"));
}

TEST_F(ExtractBelow, AStopKeepsWhatIsInPlaceAndLeavesNoTemporaryFile)
{
    const std::vector<Entry> entries = TextureSet(6000);
    struct Case {
        size_t stopBefore;
    } cases[] = {{1}, {100}, {2500}, {5999}};
    for (const auto& c : cases) {
        const std::string out = dir_ + "/out" + std::to_string(c.stopBefore);
        fs::create_directories(out);
        size_t asked = 0;
        ExtractionEvents events;
        // With stopBefore 100, calls 1 to 100 return false and call 101 returns true. `asked` must
        // then be 101, so the extraction does not ask again once it was told to stop.
        events.stop = [&] { return ++asked > c.stopBefore; };
        const ExtractionResult result = ExtractEntriesBelow(out, SourceOf(entries), events);
        EXPECT_TRUE(result.stopped) << c.stopBefore;
        EXPECT_EQ(asked, c.stopBefore + 1);
        EXPECT_LE(result.written, c.stopBefore);
        // Exactly the entries reported written are there, each whole.
        EXPECT_EQ(WholeEntries(out, entries), result.written) << c.stopBefore;
    }
}

TEST_F(ExtractBelow, ADiskThatCannotBeFlushedEndsTheExtractionWithNothingHalfDone)
{
    const std::vector<Entry> entries = TextureSet(7000);
    // The first flush of the data goes well, the second one fails.
    std::atomic<int> flushes = 0;
    // The && keeps other steps out of the count, so only the second SyncFileSystem step returns
    // EIO. A return of 0 lets a step go on normally.
    SetAtomicWriteFault([&](AtomicWriteStep step) {
        return step == AtomicWriteStep::SyncFileSystem && ++flushes == 2 ? EIO : 0;
    });
    size_t failed = 0;
    ExtractionEvents events;
    events.failed = [&](size_t, bool, const std::string&) { ++failed; };
    const ExtractionResult result = ExtractEntriesBelow(dir_, SourceOf(entries), events);
    SetAtomicWriteFault({});
    EXPECT_EQ(result.error, IoErrorText(EIO));
    EXPECT_GT(result.written, 0u);
    EXPECT_GT(result.lost, 0u);
    // Entries caught by the failed flush count as lost, and those never reached are in neither
    // count. `failed` stays 0 because the error is given once in the result, not per entry.
    EXPECT_LT(result.written + result.lost, entries.size());  // it stopped there
    EXPECT_EQ(failed, 0u);
    EXPECT_EQ(WholeEntries(dir_, entries), result.written);
}
