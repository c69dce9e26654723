// The batch conversions on several threads: the same files, bytes, reports
// and final picture as one after another, and an error still ends the batch
// at its file.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <map>
#include <sys/stat.h>

#include "qorwal/batch.h"
#include "qorwal/walfile.h"
#include "platform/fileio.h"
#include "platform/paths.h"
#include "tests/support/bmpwriter.h"
#include "tests/support/picturecheck.h"
#include "tests/support/pngwriter.h"
#include "tests/support/testsupport.h"

namespace fs = std::filesystem;

namespace {

// Builds one test WAL in which the seed shifts the pixels and the first colour byte, so files made
// with different seeds differ in both. With seed 2 the first pixels are 2, 9 and 16 and palette
// entry 0 is {2, 0, 255}. The casts wrap at 256, so the pixels run through all the entries on
// larger pictures.
std::vector<uint8_t> Wal(int w, int h, int seed)
{
    TFast256 p;
    p.SetSize(w, h);
    for (size_t i = 0; i < p.Pixels.size(); ++i)
        p.Pixels[i] = uint8_t(i * 7 + size_t(seed));
    for (size_t i = 0; i < 256; ++i)
        p.Palette[i] = BgrQuad{uint8_t(i + size_t(seed)), uint8_t(i * 3), uint8_t(255 - i), 0};
    return WalBytes("x.wal", p);
}

// Gives w * h colours of 24 bits, row after row, with at most `count` different ones that repeat
// in turn. The product wraps at 32 bits and the shift drops its low byte. With count 3 and seed 0
// the cycle is 0, 0x9E3779, 0x3C6EF3. The seed moves the whole cycle, so each file brings other
// colours.
std::vector<uint32_t> Colours(int w, int h, uint32_t count, uint32_t seed)
{
    std::vector<uint32_t> rgb;
    for (int i = 0; i < w * h; ++i)
        rgb.push_back((uint32_t(i) % count + seed) * 2654435761u >> 8);
    return rgb;
}

// Picture files whose WALs depend on the files before them: short colour
// tables and palettes, and pictures of few colours, fill only the first
// palette entries, and their pixels use entries that earlier files set.
// Some stems come twice (.bmp and .png), so a later file replaces a WAL
// that an earlier one wrote; some sides are wrong.
std::map<std::string, std::vector<uint8_t>> MixedPictures(int count)
{
    // The map sorts by name and the number is padded to three digits, so walking it gives the
    // files in the order of i. Within one stem ".bmp" comes before ".png". The tests rely on this
    // order, since the result of a file depends on those before it.
    std::map<std::string, std::vector<uint8_t>> files;
    for (int i = 0; i < count; ++i) {
        char stem[16];
        std::snprintf(stem, sizeof stem, "pic%03d", i);
        const auto seed = uint32_t(i);
        switch (i % 6) {
        case 0: {
            BmpLayout s;
            s.width = 16;
            s.height = 16;
            // Between 1 and 19 table entries for the files made here, for example 7 for i = 6 and
            // 5 for i = 24.
            s.colorsUsed = uint32_t(i % 20 + 1);
            for (uint32_t t = 0; t < s.colorsUsed; ++t)
                s.table.push_back(t * 0x030507u + seed);
            // Since 11 is odd, the 256 pixels take every value from 0 to 255 once. Most of them
            // therefore point past the short colour table, at entries that only an earlier picture
            // can have set.
            for (uint32_t p = 0; p < 256; ++p)
                s.pixels.push_back((p * 11 + seed) & 255);
            files[std::string(stem) + ".bmp"] = MakeBmp(s);
            break;
        }
        case 1:
            // From 2 to 8 colours, far fewer than the palette holds. For i = 7 it is 7 % 7 + 2 =
            // 2, which makes pic007.bmp the file that the test later converts alone.
            files[std::string(stem) + ".bmp"] = MakeBmp24(32, 32, Colours(32, 32, seed % 7 + 2, seed));
            break;
        case 2: {
            // Up to 3000 colours, more than 256 palette entries can hold, so this kind cannot keep
            // each colour as an entry of its own. The fifth value is true for i = 8, 20, 32 and so
            // on, which mixes both settings into the batch.
            PngLayout s{64, 64, 2, 8, i % 4 == 0, {}, {}, {}};
            for (uint32_t rgb : Colours(64, 64, 3000, seed))
                s.samples.insert(s.samples.end(), {uint16_t(rgb >> 16), uint16_t(rgb >> 8 & 255), uint16_t(rgb & 255)});
            files[std::string(stem) + ".png"] = MakePng(s);
            break;
        }
        case 3: {
            PngLayout s{8, 8, 3, 4, false, {}, {}, {}};
            for (uint32_t t = 0; t < seed % 9 + 1; ++t)
                s.palette.push_back({uint8_t(t * 20 + seed), uint8_t(seed), uint8_t(200 - t)});
            // Samples run over all of 0 to 15 while the palette has at most 9 entries, so some
            // pixels again use entries this file does not set.
            for (uint32_t p = 0; p < 64; ++p)
                s.samples.push_back(uint16_t((p + seed) & 15));
            // The PNG is stored first here, but the map puts the BMP ahead of it, so in a batch
            // the PNG is converted second and its WAL is the one that must remain.
            files[std::string(stem) + ".png"] = MakePng(s);
            // The same stem as a BMP before it: both write pic00N.wal.
            files[std::string(stem) + ".bmp"] = MakeBmp24(4, 4, Colours(4, 4, 3, seed));
            break;
        }
        case 4:  // a wrong size: no WAL, but its colours still fill the palette
            files[std::string(stem) + ".bmp"] = MakeBmp24(48, 32, Colours(48, 32, seed % 5 + 2, seed * 3));
            break;
        default: {
            PngLayout s{32, 32, 0, 16, false, {}, {}, {}};
            // The largest sample for 60 files is 1023 * 64 + 59 = 65531, so the values climb
            // through nearly the whole 16-bit range without wrapping.
            for (int p = 0; p < 1024; ++p)
                s.samples.push_back(uint16_t(p * 64 + i));
            files[std::string(stem) + ".png"] = MakePng(s);
            break;
        }
        }
    }
    return files;
}

// Reads the files directly inside the folder, keyed by bare name. The order in which the folder
// lists them drops out, and two folders at different paths can be compared with one EXPECT_EQ,
// which covers missing and surplus files as well as changed bytes.
std::map<std::string, std::vector<uint8_t>> Contents(const std::string& dir)
{
    std::map<std::string, std::vector<uint8_t>> files;
    for (const auto& e : fs::directory_iterator(dir))
        files[e.path().filename().string()] = ReadBytes(e.path().string());
    return files;
}

// A batch over the files of `dir`, its reports as lines with the folder
// left out.
struct BatchRun {
    std::vector<std::string> events;
    BatchOutcome outcome;
    // Passed to ConvertFiles by reference, so after the run it shows what the batch left in the
    // caller's picture.
    TFast256 picture;
};

// Runs ConvertFiles and records its callbacks in the order they come. They append to one vector
// without a lock, so this counts on the batch never making two reports at once, whatever the
// number of jobs.
BatchRun Convert(BatchKind kind, const std::string& dir, const std::vector<std::string>& names, unsigned jobs)
{
    BatchRun run;
    // Removes the folder only together with the slash after it. "DIR/a.wal" becomes "a.wal", but
    // the bare folder path stays whole, as in a report about the folder itself. Without this, runs
    // in two scratch folders could not have equal events.
    auto local = [&](const std::string& path) { return path.substr(0, dir.size() + 1) == dir + "/" ? path.substr(dir.size() + 1) : path; };
    BatchEvents events;
    events.written = [&](const std::string& in, const std::string& out) { run.events.push_back(local(in) + " -> " + local(out)); };
    events.wrongSize = [&](const std::string& in) { run.events.push_back("wrong size " + local(in)); };
    events.failed = [&](const std::string& path, const std::string& text) {
        run.events.push_back("failed " + local(path) + ": " + text);
    };
    std::vector<std::string> files;
    for (const std::string& name : names)
        files.push_back(dir + "/" + name);
    run.outcome = ConvertFiles(kind, files, run.picture, events, jobs);
    return run;
}

// Runs each kind of batch with one job and with eight on equal inputs, and compares reports,
// folder contents and final picture. It then works out the expected files a third way, without
// ConvertFiles, so an error common to both runs would show too.
TEST(Batch, ManyThreadsGiveTheResultsOfOne)
{
    struct Case {
        const char* name;
        BatchKind kind;
    };
    const Case cases[] = {{"-e", BatchKind::PictureToWal}, {"-c", BatchKind::WalToBmp}, {"-p", BatchKind::WalToPng}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<std::string, std::vector<uint8_t>> inputs;
        if (c.kind == BatchKind::PictureToWal) {
            inputs = MixedPictures(60);
        } else {
            // Widths go through 8, 16, 32 and 64 and heights through 4, 8 and 16, so twelve sizes
            // take turns. The batch and the reference picture must therefore change size from file
            // to file.
            for (int i = 0; i < 60; ++i)
                inputs["tex" + std::to_string(100 + i) + ".wal"] = Wal(8 << (i % 4), 4 << (i % 3), i);
        }
        std::vector<std::string> names;
        for (const auto& [name, bytes] : inputs)
            names.push_back(name);
        const std::string one = ScratchDir("batch-one");
        const std::string many = ScratchDir("batch-many");
        for (const auto& [name, bytes] : inputs) {
            WriteBytes(one + "/" + name, bytes);
            WriteBytes(many + "/" + name, bytes);
        }
        const BatchRun first = Convert(c.kind, one, names, 1);
        const BatchRun second = Convert(c.kind, many, names, 8);
        EXPECT_FALSE(first.outcome.failed);
        EXPECT_EQ(second.events, first.events);
        EXPECT_EQ(Contents(many), Contents(one));
        ExpectSamePicture(second.picture, first.picture);
        // And both are what one picture loaded with each file in turn gives.
        std::map<std::string, std::vector<uint8_t>> expected = inputs;
        // Must live outside the loop: the palette entries that one file leaves behind are part of
        // the next file's result.
        TFast256 reference;
        for (const auto& [name, bytes] : inputs) {
            const std::string out = ExtractFileName(BatchOutputPath(c.kind, name));
            if (c.kind == BatchKind::PictureToWal) {
                // Loads pictures of a wrong size as well, before the check on the sides. Skipping
                // the load would lose the colours they pass on to the files after them.
                reference.LoadPictureBytes(bytes);
                if (IsPowerOfTwoSide(reference.Width) && IsPowerOfTwoSide(reference.Height))
                    expected[out] = WalBytes(out, reference);
            } else {
                ReadWalBytes(bytes, reference);
                expected[out] = c.kind == BatchKind::WalToBmp ? reference.BmpBytes() : reference.PngBytes();
            }
        }
        EXPECT_EQ(Contents(one), expected);
        if (c.kind == BatchKind::PictureToWal) {
            // One file in six is 48 wide, so 60 numbers give 10 wrong sizes. They count separately
            // and do not make the batch a failed one, as checked above.
            EXPECT_EQ(first.outcome.wrongSizes, 10u);
            // The WALs do depend on the files before them: alone, a file of
            // few colours gives a WAL with other palette entries.
            const std::string alone = ScratchDir("batch-alone");
            WriteBytes(alone + "/pic007.bmp", inputs.at("pic007.bmp"));
            Convert(c.kind, alone, {"pic007.bmp"}, 1);
            // Guards the test itself. If the two WALs were equal, the inputs would no longer
            // depend on their order, and the comparison above could not notice a batch that mixed
            // it up.
            EXPECT_NE(ReadBytes(alone + "/pic007.wal"), ReadBytes(one + "/pic007.wal"));
        }
    }
}

// Breaks the eighth of 30 files in three ways: an input cut short, an input with a bad checksum,
// and an output that cannot be replaced. With four jobs, later files may already be in work when
// the error is met, yet none of their results may show.
TEST(Batch, AnErrorEndsTheBatchAtItsFileAndLeavesNoTemporaryFiles)
{
    struct Case {
        const char* name;
        BatchKind kind;
        std::string broken;   // the file that fails
        std::string failure;  // its report
    };
    const Case cases[] = {
        {"a damaged WAL", BatchKind::WalToBmp, "tex107.wal", "failed tex107.wal: Read beyond end of file"},
        {"a damaged PNG", BatchKind::PictureToWal, "tex107.png", "failed tex107.png: Damaged PNG file (IHDR: CRC error)"},
        {"a WAL that cannot be replaced", BatchKind::PictureToWal, "tex107.wal", "failed tex107.wal: File access denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = ScratchDir("batch-error");
        std::vector<std::string> names;
        const std::string ext = c.kind == BatchKind::WalToBmp ? ".wal" : ".png";
        for (int i = 0; i < 30; ++i) {
            const std::string name = "tex" + std::to_string(100 + i) + ext;
            if (c.kind == BatchKind::WalToBmp)
                WriteBytes(dir + "/" + name, Wal(16, 16, i));
            else
                WriteBytes(dir + "/" + name, MakePng(PngLayout{2, 2, 0, 8, false, {0, 1, 2, uint16_t(i)}, {}, {}}));
            names.push_back(name);
        }
        if (c.broken.ends_with(".wal") && c.kind == BatchKind::WalToBmp) {
            // At 1000 bytes the reader runs out of data, hence the report "Read beyond end of
            // file".
            fs::resize_file(dir + "/" + c.broken, 1000);
        } else if (c.broken.ends_with(".png")) {
            auto bytes = ReadBytes(dir + "/" + c.broken);
            // A PNG starts with 8 bytes of signature, then 4 of length, 4 of type and 13 of IHDR
            // data, so offset 29 is the first byte of the IHDR checksum. The header fields stay
            // valid and only the CRC check can fail.
            bytes[29] ^= 1;
            WriteBytes(dir + "/" + c.broken, bytes);
        } else {
            // Here the inputs are all good. A read-only file already stands where the eighth
            // output should go, so the failure belongs to the output and its report names the WAL,
            // not the PNG.
            WriteBytes(dir + "/" + c.broken, {1, 2, 3});
            ::chmod((dir + "/" + c.broken).c_str(), 0444);
        }
        // Taken after the damage is done, so the read-only WAL and the broken input count as part
        // of the state that must stay as it was.
        const auto before = Contents(dir);
        const BatchRun run = Convert(c.kind, dir, names, 4);
        // Seven reports for tex100 to tex106 and one for the failure. It is an ASSERT because
        // back() on an empty vector is undefined.
        ASSERT_EQ(run.events.size(), 8u);
        EXPECT_EQ(run.events.back(), c.failure);
        EXPECT_TRUE(run.outcome.failed);
        EXPECT_EQ(run.outcome.written, 7u);
        // Seven files written, nothing else changed: no later output, no
        // temporary file left behind.
        auto after = Contents(dir);
        // erase returns 1 only if the name was there, so this both proves that the seven outputs
        // exist and takes them out before the comparison.
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(after.erase("tex" + std::to_string(100 + i) + (c.kind == BatchKind::WalToBmp ? ".bmp" : ".wal")), 1u);
        EXPECT_EQ(after, before);
    }
}

TEST(Batch, RenamesInOrderAndFlushesEachFolderOnceAtTheEnd)
{
    // The hook is called from every thread; only the steps of the thread
    // that puts files in place (rename, folder flush) are counted here.
    std::atomic<int> renames{0}, folderSyncs{0};
    std::atomic<int> failRename{0}, failSync{0};
    // Removes the hook on every way out, also when an ASSERT returns early. The hook refers to the
    // counters above, and because `clear` is declared after them it is destroyed first, so the
    // hook is gone before they are.
    struct ClearFault {
        ~ClearFault() { SetAtomicWriteFault({}); }
    } clear;
    SetAtomicWriteFault([&](AtomicWriteStep step) {
        // A result other than 0 is the error the step fails with. Counting starts at 1, so
        // failRename = 0 never matches and means that no rename fails.
        if (step == AtomicWriteStep::Rename)
            return ++renames == failRename.load() ? EIO : 0;
        // Counts the flush even when it is made to fail, so the check for exactly one flush holds
        // in all the cases.
        if (step == AtomicWriteStep::SyncFolder)
            return (++folderSyncs, failSync.load());
        return 0;
    });
    struct Case {
        const char* name;
        int failRename, failSync;
        std::vector<std::string> lastEvents;
        size_t written;
    };
    // With the third rename failing, tex100 and tex101 are in place and tex102 is reported, so 2
    // files count as written. A failed flush comes after all the renames, so the 10 files still
    // count. FOLDER stands for the scratch folder, whose path is known only when the case runs.
    const Case cases[] = {
        {"all well", 0, 0, {"tex109.wal -> tex109.bmp"}, 10},
        {"the third rename fails", 3, 0, {"tex101.wal -> tex101.bmp", "failed tex102.bmp: I/O error 5"}, 2},
        {"the folder cannot be flushed", 0, EIO, {"tex109.wal -> tex109.bmp", "failed FOLDER: I/O error 5"}, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = ScratchDir("batch-sync");
        std::vector<std::string> names;
        for (int i = 0; i < 10; ++i) {
            names.push_back("tex" + std::to_string(100 + i) + ".wal");
            WriteBytes(dir + "/" + names.back(), Wal(4, 4, i));
        }
        // The hook stays set across the cases, so the counters must start again, after the inputs
        // are written and before the batch. Otherwise "the third rename" would be counted from an
        // earlier case.
        renames = 0;
        folderSyncs = 0;
        failRename = c.failRename;
        failSync = c.failSync;
        const BatchRun run = Convert(BatchKind::WalToBmp, dir, names, 4);
        std::vector<std::string> last = c.lastEvents;
        if (last.back() == "failed FOLDER: I/O error 5")
            last.back() = "failed " + dir + ": I/O error 5";
        // Without this check, fewer reports than expected would move the iterator below to a place
        // before the start of the vector.
        ASSERT_GE(run.events.size(), last.size());
        EXPECT_EQ(std::vector<std::string>(run.events.end() - long(last.size()), run.events.end()), last);
        EXPECT_EQ(run.outcome.written, c.written);
        // One flush also after the failed rename: the two files already in place still need it.
        EXPECT_EQ(folderSyncs, 1);
        size_t bmps = 0;
        for (const auto& [name, bytes] : Contents(dir))
            bmps += name.ends_with(".bmp");
        EXPECT_EQ(bmps, c.written);
    }
}

TEST(Batch, AFileThatAnEarlierOneWritesIsReadAfterItIsWritten)
{
    // "x" writes "x.bmp", which the batch then reads as a WAL: as one after
    // another, that is the new BMP (no WAL at all), not the WAL that was
    // there at the start. The second case names the folder another way.
    for (const char* spelling : {"/", "/./"}) {
        SCOPED_TRACE(spelling);
        const std::string dir = ScratchDir("batch-reread");
        WriteBytes(dir + "/x", Wal(4, 4, 1));
        // A good WAL on purpose. A thread that read it too early would convert it without error,
        // and the report would be a plain "x.bmp" in place of the failure.
        WriteBytes(dir + "/x.bmp", Wal(4, 4, 2));
        for (int i = 0; i < 10; ++i)
            WriteBytes(dir + "/y" + std::to_string(i), Wal(4, 4, i));
        // With "/./" the path differs as text from the output of "x" though it is the same file,
        // so comparing the two strings would miss the link between them.
        std::vector<std::string> files = {dir + "/x", dir + spelling + "x.bmp"};
        for (int i = 0; i < 10; ++i)
            files.push_back(dir + "/y" + std::to_string(i));
        std::vector<std::string> events;
        BatchEvents on;
        on.written = [&](const std::string& in, const std::string&) { events.push_back(ExtractFileName(in)); };
        on.failed = [&](const std::string& path, const std::string& text) {
            events.push_back(ExtractFileName(path) + ": " + text);
        };
        TFast256 picture;
        ConvertFiles(BatchKind::WalToBmp, files, picture, on, 4);
        EXPECT_EQ(events, (std::vector<std::string>{"x", "x.bmp: Read beyond end of file"}));
        // The y files are good, so a missing y0.bmp shows that the batch really ended at the
        // second file.
        EXPECT_FALSE(fs::exists(dir + "/y0.bmp"));
    }
}

} // namespace
