// Reading files: the standard error texts, and exact reads at an offset.
// Saving files atomically: links, permissions, every failed step, a killed save.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/fileio.h"
#include "platform/ioerror.h"
#include "tests/support/testsupport.h"

namespace {

TEST(InputFile, ReadsExactRangesAndRefusesWhatTheFileDoesNotHold)
{
    const std::string dir = ScratchDir("inputfile");
    const std::string path = dir + "/ten.bin";
    WriteBytes(path, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});

    InputFile file(path);
    EXPECT_EQ(file.Size(), 10u);
    uint8_t got[4] = {};
    // Bytes 6 to 9 end exactly at the end of the file and are allowed. One byte further, 7 + 4 =
    // 11 exceeds the size of 10 and nothing short is returned.
    file.ReadAt(6, got, 4);
    EXPECT_EQ(std::vector<uint8_t>(got, got + 4), (std::vector<uint8_t>{6, 7, 8, 9}));
    EXPECT_EQ(ErrorTextOf([&] { file.ReadAt(7, got, 4); }), kReadBeyondEnd);

    // The first two rows only construct the object, so opening alone must raise. The last row asks
    // for no bytes at all, and its offset of 11 is still refused.
    const struct {
        const char* what;
        std::function<void()> read;
        std::string text;
    } cases[] = {
        {"a missing file", [&] { InputFile f(dir + "/none.bin"); }, "File not found"},
        {"a directory", [&] { InputFile f(dir); }, IoErrorText(EISDIR)},
        {"a whole missing file", [&] { ReadFileBytes(dir + "/none.bin"); }, "File not found"},
        {"a range past the end", [&] { ReadFileRange(path, 8, 3); }, kReadBeyondEnd},
        {"an offset past the end", [&] { ReadFileRange(path, 11, 0); }, kReadBeyondEnd},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ErrorTextOf(c.read), c.text);
    }
    EXPECT_EQ(ReadFileRange(path, 2, 3), (std::vector<uint8_t>{2, 3, 4}));
    EXPECT_EQ(ReadFileBytes(path).size(), 10u);
}

} // namespace

namespace {

std::vector<uint8_t> Text(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Names in a folder, sorted.
std::vector<std::string> FolderNames(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    // The order of a directory iteration is unspecified, so the names are sorted to compare with
    // fixed lists. Links and subfolders are listed too, but not what is inside them.
    std::sort(names.begin(), names.end());
    return names;
}

mode_t ModeOf(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    // stat() follows links, so this is the mode of the target. The mask keeps the permission bits
    // together with set-user-ID, set-group-ID and sticky, and drops the file type.
    return st.st_mode & 07777;
}

bool IsLink(const std::string& path)
{
    struct stat st {};
    // lstat() looks at the link itself, where stat() would describe its target. A missing path
    // gives false.
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

class AtomicWrite : public ::testing::Test {
protected:
    // A fatal assertion can leave a test before it clears its fault, and the hook would then act
    // on the next test with references to dead locals.
    void TearDown() override { SetAtomicWriteFault({}); }
    std::string dir_ = ScratchDir("atomic");
};

TEST_F(AtomicWrite, WritesThroughSymbolicLinksAndKeepsTheLinks)
{
    std::filesystem::create_directories(dir_ + "/real");
    WriteBytes(dir_ + "/real/file.bin", Text("old"));
    // A relative target is resolved from the folder of the link, not from the current folder.
    // "chain" needs two steps to reach the file, and "dangling" names a file that the write has to
    // create.
    ASSERT_EQ(::symlink("real/file.bin", (dir_ + "/relative").c_str()), 0);
    ASSERT_EQ(::symlink((dir_ + "/real/file.bin").c_str(), (dir_ + "/absolute").c_str()), 0);
    ASSERT_EQ(::symlink("relative", (dir_ + "/chain").c_str()), 0);
    ASSERT_EQ(::symlink("real/new.bin", (dir_ + "/dangling").c_str()), 0);

    const struct {
        const char* link;
        const char* target;
    } cases[] = {
        {"relative", "real/file.bin"},
        {"absolute", "real/file.bin"},
        {"chain", "real/file.bin"},
        {"dangling", "real/new.bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        // Three links lead to the same file, so each row writes its own text; otherwise the
        // content left by the row before could pass for a success.
        const std::string content = std::string("through ") + c.link;
        WriteFileAtomic(dir_ + "/" + c.link, Text(content));
        EXPECT_TRUE(IsLink(dir_ + "/" + c.link));
        EXPECT_EQ(ReadBytes(dir_ + "/" + c.target), Text(content));
    }
    // The temporary files were made beside the file the links point to, and are gone.
    EXPECT_EQ(FolderNames(dir_ + "/real"), (std::vector<std::string>{"file.bin", "new.bin"}));
    EXPECT_EQ(FolderNames(dir_), (std::vector<std::string>{"absolute", "chain", "dangling", "real", "relative"}));

    // The link points to itself, so following it never reaches a file, and the write has to report
    // that instead of going on. It is made only now so that it stays out of the folder listing
    // above.
    ASSERT_EQ(::symlink("loop", (dir_ + "/loop").c_str()), 0);
    EXPECT_EQ(ErrorTextOf([&] { WriteFileAtomic(dir_ + "/loop", Text("x")); }), IoErrorText(ELOOP));
}

TEST_F(AtomicWrite, ACommitOfSeveralFilesPutsAllOrNoneInPlace)
{
    // A file that is replaced, one written through a link, one that is new,
    // and one more file in two pieces.
    WriteBytes(dir_ + "/old.txt", Text("old"));
    WriteBytes(dir_ + "/target.txt", Text("target"));
    ASSERT_EQ(::symlink("target.txt", (dir_ + "/link").c_str()), 0);
    const std::vector<std::string> before = FolderNames(dir_);
    // Each call builds a fresh set, as every attempt below uses one up. `head` and `tail` end with
    // the call while the commit comes later, so a PendingFileWrite must have taken in the bytes by
    // the time it is constructed.
    auto pending = [&] {
        const std::vector<uint8_t> head = Text("two "), tail = Text("pieces");
        const std::vector<std::span<const uint8_t>> pieces = {head, tail};
        std::vector<PendingFileWrite> writes;
        writes.emplace_back(dir_ + "/old.txt", Text("new old"));
        writes.emplace_back(dir_ + "/link", Text("new target"));
        writes.emplace_back(dir_ + "/new.txt", Text("new"));
        writes.emplace_back(dir_ + "/pieces.txt", pieces);
        return writes;
    };

    // Putting the n-th file in place fails: every file holds what it held.
    for (int failing = 1; failing <= 4; ++failing) {
        SCOPED_TRACE("failing rename " + std::to_string(failing));
        auto writes = pending();
        int renames = 0;
        // Only Rename steps are counted, and the count runs on past `failing`, so exactly one of
        // them fails and any later rename is left to work.
        SetAtomicWriteFault([&](AtomicWriteStep step) {
            return step == AtomicWriteStep::Rename && ++renames == failing ? ENOSPC : 0;
        });
        EXPECT_EQ(ErrorTextOf([&] { PendingFileWrite::CommitAll(writes); }), "Disk full");
        SetAtomicWriteFault({});
        // `writes` still exists here, so the temporary files must have been removed by CommitAll
        // itself and not by the destructors.
        EXPECT_EQ(FolderNames(dir_), before);
        EXPECT_EQ(ReadBytes(dir_ + "/old.txt"), Text("old"));
        EXPECT_EQ(ReadBytes(dir_ + "/target.txt"), Text("target"));
        EXPECT_TRUE(IsLink(dir_ + "/link"));
    }

    auto writes = pending();
    PendingFileWrite::CommitAll(writes);
    EXPECT_EQ(FolderNames(dir_), (std::vector<std::string>{"link", "new.txt", "old.txt", "pieces.txt", "target.txt"}));
    EXPECT_EQ(ReadBytes(dir_ + "/old.txt"), Text("new old"));
    EXPECT_EQ(ReadBytes(dir_ + "/target.txt"), Text("new target"));
    EXPECT_TRUE(IsLink(dir_ + "/link"));
    EXPECT_EQ(ReadBytes(dir_ + "/new.txt"), Text("new"));
    EXPECT_EQ(ReadBytes(dir_ + "/pieces.txt"), Text("two pieces"));
}

TEST_F(AtomicWrite, KeepsThePermissionBitsWithoutTheSpecialOnes)
{
    // A new file gets 0666 without the umask bits: 0644 under 022 and 0600 under 077. An existing
    // file passes on its own bits whatever the umask is, so 0664 stays 0664 under 077. The special
    // bits go: 04755 becomes 0755 and 03640 becomes 0640.
    const struct {
        const char* what;
        mode_t old;  // 0: no file before the write
        mode_t umask;
        mode_t expected;
    } cases[] = {
        {"a new file under umask 022", 0, 022, 0644},
        {"a new file under umask 077", 0, 077, 0600},
        {"a private file", 0600, 022, 0600},
        {"a group-writable file", 0664, 077, 0664},
        {"a set-user-ID file", 04755, 022, 0755},
        {"a set-group-ID sticky file", 03640, 022, 0640},
        {"a write-only file", 0200, 022, 0200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir_ + "/mode.bin";
        // The file of the row before goes first, so that a row with old = 0 really starts without
        // one.
        std::filesystem::remove(path);
        if (c.old != 0) {
            WriteBytes(path, Text("old"));
            ASSERT_EQ(::chmod(path.c_str(), c.old), 0);
        }
        // The umask belongs to the whole process, so it is changed for this one write only and
        // restored before anything is checked.
        const mode_t saved = ::umask(c.umask);
        WriteFileAtomic(path, Text("new"));
        ::umask(saved);
        EXPECT_EQ(ModeOf(path), c.expected);
        EXPECT_EQ(ReadBytes(path), Text("new"));
    }
}

TEST_F(AtomicWrite, EveryFailedStepKeepsTheOldFileAndLeavesNoTemporaryFile)
{
    const std::string path = dir_ + "/kept.bin";
    // One row for each step up to and including the rename, each with an error of its own, so the
    // text raised shows that it came from the injected step.
    const struct {
        AtomicWriteStep step;
        const char* what;
        int err;
    } cases[] = {
        {AtomicWriteStep::Create, "creating the temporary file", EACCES},
        {AtomicWriteStep::Chmod, "setting its permissions", EPERM},
        {AtomicWriteStep::Write, "writing", ENOSPC},
        {AtomicWriteStep::SyncFile, "flushing it", EIO},
        {AtomicWriteStep::Close, "closing it", EDQUOT},
        {AtomicWriteStep::Rename, "renaming it over the file", EXDEV},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Old content and mode are set again for each row, so a row cannot profit from what an
        // earlier one left.
        WriteBytes(path, Text("old content"));
        ::chmod(path.c_str(), 0640);
        SetAtomicWriteFault([&](AtomicWriteStep step) { return step == c.step ? c.err : 0; });
        // The new content differs from the old in length and in every byte, so even a partly
        // replaced file would be noticed.
        EXPECT_EQ(ErrorTextOf([&] { WriteFileAtomic(path, std::vector<uint8_t>(100000, 7)); }), IoErrorText(c.err));
        SetAtomicWriteFault({});
        EXPECT_EQ(ReadBytes(path), Text("old content"));
        EXPECT_EQ(ModeOf(path), 0640u);
        EXPECT_EQ(FolderNames(dir_), std::vector<std::string>{"kept.bin"});
    }

    // A write that is never put in place leaves nothing either.
    {
        // The object is destroyed at the end of this block without a commit, which has to remove
        // its temporary file before the folder is listed below.
        PendingFileWrite pending(path, Text("never committed"));
    }
    EXPECT_EQ(ReadBytes(path), Text("old content"));
    EXPECT_EQ(FolderNames(dir_), std::vector<std::string>{"kept.bin"});

    // Past the rename the new content is in place; a folder that cannot be
    // flushed is still reported, as the save may not survive a power loss.
    SetAtomicWriteFault([](AtomicWriteStep step) { return step == AtomicWriteStep::SyncFolder ? EIO : 0; });
    EXPECT_EQ(ErrorTextOf([&] { WriteFileAtomic(path, Text("new content")); }), IoErrorText(EIO));
    SetAtomicWriteFault({});
    EXPECT_EQ(ReadBytes(path), Text("new content"));
    EXPECT_EQ(FolderNames(dir_), std::vector<std::string>{"kept.bin"});

    // What the caller gets wrong is refused before anything is written.
    ::chmod(path.c_str(), 0444);
    // Three targets that cannot be written: a read-only file, a folder, and a file in a folder
    // that does not exist. The missing folder is not created.
    EXPECT_EQ(ErrorTextOf([&] { WriteFileAtomic(path, Text("x")); }), "File access denied");
    EXPECT_EQ(ErrorTextOf([&] { WriteFileAtomic(dir_, Text("x")); }), IoErrorText(EISDIR));
    EXPECT_EQ(ErrorTextOf([&] { WriteFileAtomic(dir_ + "/none/x.bin", Text("x")); }), "File not found");
    EXPECT_EQ(ReadBytes(path), Text("new content"));
}

// What a batch of files asks of the disk, step by step (the fault seam sees
// every step; it injects nothing here).
struct StepCounts {
    // `calls` holds the totals, while `order` keeps the sequence for tests that compare when two
    // steps happened.
    std::map<AtomicWriteStep, int> calls;
    std::vector<AtomicWriteStep> order;
    int operator[](AtomicWriteStep step) const
    {
        // A lookup with find() works on a const object and adds no entry, so a step that never
        // happened reads as 0.
        auto it = calls.find(step);
        return it == calls.end() ? 0 : it->second;
    }
};

TEST_F(AtomicWrite, ABatchFlushesTheDiskOnceForAllItsFilesAndPlacesThemWhole)
{
    std::filesystem::create_directories(dir_ + "/a");
    std::filesystem::create_directories(dir_ + "/b");
    WriteBytes(dir_ + "/old.bin", Text("old content, longer than the new"));
    ASSERT_EQ(::chmod((dir_ + "/old.bin").c_str(), 0640), 0);
    WriteBytes(dir_ + "/target.txt", Text("target"));
    ASSERT_EQ(::symlink("target.txt", (dir_ + "/link").c_str()), 0);

    StepCounts steps;
    // Installed before the batch exists, so that steps taken while files are added are counted as
    // well.
    SetAtomicWriteFault([&](AtomicWriteStep step) {
        ++steps.calls[step];
        steps.order.push_back(step);
        return 0;
    });
    BatchFileWriter batch;
    std::map<std::string, std::vector<uint8_t>> expected;
    for (int k = 0; k < 300; ++k) {
        // The remainder of k by 3 picks the folder: f0 goes to a, f1 to b and f2 to the top, 100
        // files each. File k has k bytes, so f0 is empty, and the fill value wraps at 256, which
        // gives f299 the value 43.
        const std::string name = std::string(k % 3 == 0 ? "a/" : k % 3 == 1 ? "b/" : "") + "f" + std::to_string(k);
        expected[name] = std::vector<uint8_t>(size_t(k), uint8_t(k));
        batch.Add(dir_ + "/" + name, expected[name]);
    }
    batch.Add(dir_ + "/old.bin", Text("new"));
    batch.Add(dir_ + "/link", Text("through the link"));
    EXPECT_EQ(batch.PendingFiles(), 302u);

    // Nothing is under its own name before the batch is placed.
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/a/f0"));
    EXPECT_EQ(ReadBytes(dir_ + "/old.bin"), Text("old content, longer than the new"));

    // Place() returns the files that could not be put in place, so an empty result means that each
    // of the 302 was. It also empties the batch.
    EXPECT_TRUE(batch.Place().empty());
    EXPECT_EQ(batch.PendingFiles(), 0u);
    for (const auto& [name, bytes] : expected)
        EXPECT_EQ(ReadBytes(dir_ + "/" + name), bytes) << name;
    EXPECT_EQ(ReadBytes(dir_ + "/old.bin"), Text("new"));
    EXPECT_EQ(ModeOf(dir_ + "/old.bin"), 0640u);
    EXPECT_TRUE(IsLink(dir_ + "/link"));
    EXPECT_EQ(ReadBytes(dir_ + "/target.txt"), Text("through the link"));
    // One flush of the file system for the data of all 302 files, none of a
    // single file or folder.
    EXPECT_EQ(steps[AtomicWriteStep::SyncFileSystem], 1);
    EXPECT_EQ(steps[AtomicWriteStep::SyncFile], 0);
    EXPECT_EQ(steps[AtomicWriteStep::SyncFolder], 0);
    EXPECT_EQ(steps[AtomicWriteStep::Rename], 302);
    // The data is on the disk before any name points at it.
    const auto firstFlush = std::find(steps.order.begin(), steps.order.end(), AtomicWriteStep::SyncFileSystem);
    const auto firstRename = std::find(steps.order.begin(), steps.order.end(), AtomicWriteStep::Rename);
    EXPECT_LT(firstFlush, firstRename);
    // And one more for the renames.
    batch.Finish();
    EXPECT_EQ(steps[AtomicWriteStep::SyncFileSystem], 2);
    EXPECT_EQ(steps[AtomicWriteStep::SyncFolder], 0);

    // No temporary file is left anywhere.
    EXPECT_EQ(FolderNames(dir_ + "/a").size(), 100u);
    EXPECT_EQ(FolderNames(dir_ + "/b").size(), 100u);
    EXPECT_EQ(FolderNames(dir_).size(), 100u + 5u);  // f2, f5, ...; a, b, link, old.bin, target.txt
}

TEST_F(AtomicWrite, ABatchThatFailsLeavesNoTemporaryFileAndNoFileHalfWritten)
{
    const std::vector<std::string> before = {"keep.bin", "sub"};
    struct Case {
        const char* what;
        // Gets the step and the number of renames so far, the current one included, and returns
        // the error to inject, or 0 for none.
        std::function<int(AtomicWriteStep, int renames)> fault;
        std::string placeError;  // what Place() raises, "" for nothing
        // Indexes follow the order of the Add() calls. The second rename is that of keep.bin,
        // index 1, so new.bin before it and sub/new.bin after it are still placed.
        std::vector<size_t> failed;  // the files Place() reports
        std::vector<std::string> after;
    } cases[] = {
        {"a flush of the data that fails",
         [](AtomicWriteStep step, int) { return step == AtomicWriteStep::SyncFileSystem ? EIO : 0; },
         IoErrorText(EIO), {}, before},
        {"a rename that fails",
         [](AtomicWriteStep step, int renames) { return step == AtomicWriteStep::Rename && renames == 2 ? ENOSPC : 0; },
         "", {1}, {"keep.bin", "new.bin", "sub"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row starts from the same folder, since the second one leaves new files behind.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_ + "/sub");
        WriteBytes(dir_ + "/keep.bin", Text("kept"));
        int renames = 0;
        SetAtomicWriteFault([&](AtomicWriteStep step) {
            // Counted before the fault is asked, so the second rename arrives there as number 2.
            renames += step == AtomicWriteStep::Rename;
            return c.fault(step, renames);
        });
        BatchFileWriter batch;
        batch.Add(dir_ + "/new.bin", Text("new"));
        batch.Add(dir_ + "/keep.bin", Text("replaced"));
        batch.Add(dir_ + "/sub/new.bin", Text("in a folder"));
        std::vector<size_t> failed;
        // Place() has two ways to report trouble. A failed flush concerns the whole batch and is
        // raised; a failed rename concerns one file and is returned in the list while the others
        // go on. ErrorTextOf() gives "no error" when nothing was raised.
        EXPECT_EQ(ErrorTextOf([&] {
                      for (const auto& f : batch.Place())
                          failed.push_back(f.index);
                  }),
                  c.placeError.empty() ? "no error" : c.placeError);
        SetAtomicWriteFault({});
        EXPECT_EQ(failed, c.failed);
        // The batch is still alive here, so Place() itself must have removed the temporary files
        // of whatever was not placed.
        EXPECT_EQ(FolderNames(dir_), c.after);
        // keep.bin holds its old text in both rows: in the first nothing was renamed, in the
        // second its own rename failed.
        EXPECT_EQ(ReadBytes(dir_ + "/keep.bin"), Text("kept"));  // whole or not at all
        if (c.placeError.empty()) {
            EXPECT_EQ(ReadBytes(dir_ + "/sub/new.bin"), Text("in a folder"));
            EXPECT_EQ(ReadBytes(dir_ + "/new.bin"), Text("new"));
        } else {
            EXPECT_TRUE(std::filesystem::is_empty(dir_ + "/sub"));
        }
    }

    // Files added and never placed go, by Discard() or with the batch.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    {
        BatchFileWriter batch;
        batch.Add(dir_ + "/a.bin", Text("a"));
        // Discard() removes the files but leaves the batch usable, as the next Add() shows. That
        // one puts a temporary file in the folder at once, and the end of the block has to remove
        // it.
        batch.Discard();
        EXPECT_TRUE(std::filesystem::is_empty(dir_));
        batch.Add(dir_ + "/b.bin", Text("b"));
        EXPECT_FALSE(std::filesystem::is_empty(dir_));
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir_));

    // A failed flush after the renames is reported; the files are in place.
    {
        BatchFileWriter batch;
        batch.Add(dir_ + "/c.bin", Text("c"));
        EXPECT_TRUE(batch.Place().empty());
        // Set only after Place(), whose own flush has to succeed, so that the error can come only
        // from Finish().
        SetAtomicWriteFault([](AtomicWriteStep step) { return step == AtomicWriteStep::SyncFileSystem ? EIO : 0; });
        EXPECT_EQ(ErrorTextOf([&] { batch.Finish(); }), IoErrorText(EIO));
        SetAtomicWriteFault({});
        EXPECT_EQ(ReadBytes(dir_ + "/c.bin"), Text("c"));
    }
}

// Where a file system cannot be flushed as a whole, each file and each
// folder is flushed on its own: the same guarantees, at the old cost.
TEST_F(AtomicWrite, ABatchFlushesFileByFileWhereTheFileSystemCannotBeFlushedWhole)
{
    std::filesystem::create_directories(dir_ + "/a");
    StepCounts steps;
    SetAtomicWriteFault([&](AtomicWriteStep step) {
        ++steps.calls[step];
        // ENOSYS says that the call is not available, and the batch falls back to single flushes.
        // The EIO of the test above is a real failure and ends the batch instead.
        return step == AtomicWriteStep::SyncFileSystem ? ENOSYS : 0;
    });
    BatchFileWriter batch;
    // Files 0, 1 and 2 go to the subfolder, 3 and 4 to the top, so two folders receive files. The
    // checks expect five file flushes but only two folder flushes, one for each folder and not one
    // for each file.
    for (int k = 0; k < 5; ++k)
        batch.Add(dir_ + (k < 3 ? "/a/" : "/") + std::to_string(k), Text("x"));
    EXPECT_TRUE(batch.Place().empty());
    batch.Finish();
    EXPECT_EQ(steps[AtomicWriteStep::SyncFile], 5);
    EXPECT_EQ(steps[AtomicWriteStep::SyncFolder], 2);
    EXPECT_EQ(FolderNames(dir_ + "/a"), (std::vector<std::string>{"0", "1", "2"}));
}

// A process that saves a large file over an existing one is killed at random
// moments; whenever it dies, the file holds the whole old or the whole new content.
TEST_F(AtomicWrite, AKilledSaveLeavesTheOldOrTheNewFileWhole)
{
    const std::string path = dir_ + "/large.bin";
    // Both contents have the same length, 4 MiB, so the size alone cannot tell them apart and a
    // mixture of the two equals neither.
    std::vector<uint8_t> before(4u << 20), after(4u << 20);
    for (size_t i = 0; i < before.size(); ++i) {
        before[i] = static_cast<uint8_t>(i * 7 + i / 4096);
        after[i] = static_cast<uint8_t>(i * 13 + 1);
    }

    // How long one save takes here sets the range of the moments.
    WriteFileAtomic(path, after);
    const auto start = std::chrono::steady_clock::now();
    WriteFileAtomic(path, before);
    const auto saveTime = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);

    std::mt19937 random(12345);
    // The wait is between 0 and one and a half times the measured save, with an upper end of at
    // least 1000 microseconds. For a save of 8000 the range ends at 12000, so some kills come
    // during the save and some after it is done.
    std::uniform_int_distribution<long> moment(0, std::max<long>(1000, saveTime.count() * 3 / 2));
    int newContent = 0, oldContent = 0;
    for (int round = 0; round < 30; ++round) {
        // Every round starts from the old content, or a save that succeeded earlier would pass for
        // a new one.
        WriteFileAtomic(path, before);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child leaves through _exit in either case, so it never returns into the test
        // program, where it would go on running tests and exit handlers as a second copy. Code 2
        // marks a save that raised.
        if (child == 0) {
            try {
                WriteFileAtomic(path, after);
            } catch (...) {
                ::_exit(2);
            }
            ::_exit(0);
        }
        // A child that has already finished stays a zombie until waitpid, so its process number is
        // still its own when the signal is sent.
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        // The file is read only after the child is gone, when nothing can change it any more.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // Being killed and ending with 0 are both fine; only a save that failed on its own stops
        // the test, as it would say nothing about kills.
        ASSERT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << "the save itself failed";
        const std::vector<uint8_t> now = ReadBytes(path);
        ASSERT_TRUE(now == before || now == after) << "round " << round << ": " << now.size() << " bytes of neither";
        (now == after ? newContent : oldContent)++;
        // A killed save may leave its temporary file; the next round starts clean.
        for (const auto& name : FolderNames(dir_))
            if (name != "large.bin")
                std::filesystem::remove(dir_ + "/" + name);
    }
    // The split between old and new depends on timing, so it is recorded in the test report and
    // not checked.
    RecordProperty("old", oldContent);
    RecordProperty("new", newContent);
}

} // namespace
