// qorwal from a shell without a display: --no-window batches, --to-png,
// --help, --version, usage errors and exit statuses. Each case runs the real
// program with DISPLAY and every other way to a display server unset.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sys/stat.h>

#include "qorwal/cmdline.h"
#include "qorwal/walfile.h"
#include "fastbmp/pngfile.h"
#include "tests/support/bmpwriter.h"
#include "tests/support/jpegwriter.h"
#include "tests/support/pngwriter.h"
#include "tests/support/tgawriter.h"
#include "tests/support/testsupport.h"

namespace fs = std::filesystem;

namespace {

// RunProgram gets these as the variables to leave out. QT_QPA_PLATFORM belongs here because a
// value such as "offscreen" lets Qt start without a display, which would hide a command that
// wrongly opens a window.
const std::vector<std::string> kNoDisplay = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY"};

// Puts the path of the built program in front of the arguments. The result holds the exit status
// and the two output streams apart, so a test can tell a report from an error message.
ProcessResult Qorwal(const std::vector<std::string>& args, const std::string& workDir = "")
{
    std::vector<std::string> all = {QOR_QORWAL_PATH};
    all.insert(all.end(), args.begin(), args.end());
    return RunProgram(all, kNoDisplay, workDir);
}

// A picture whose content follows from the seed: pixels step by 5 and wrap at 256, and the seed
// also shifts the second colour byte. Palette entry 10 with seed 3 is {10, 13, 245} in blue,
// green, red order, the value the --to-png test looks up later.
TFast256 Texture(int w, int h, int seed)
{
    TFast256 p;
    p.SetSize(w, h);
    for (size_t i = 0; i < p.Pixels.size(); ++i)
        p.Pixels[i] = uint8_t(i * 5 + size_t(seed));
    for (size_t i = 0; i < 256; ++i)
        p.Palette[i] = BgrQuad{uint8_t(i), uint8_t(i + size_t(seed)), uint8_t(255 - i), 0};
    return p;
}

std::vector<uint8_t> Wal(int w, int h, int seed = 0) { return WalBytes("t.wal", Texture(w, h, seed)); }

// Three samples for each pixel, with values that step by 7 and wrap at 256. Sides are taken as
// given, so it can also make the 100 x 64 picture that the batch must refuse.
std::vector<uint8_t> Png(int w, int h)
{
    PngLayout s{w, h, 2, 8, false, {}, {}, {}};
    for (int i = 0; i < w * h * 3; ++i)
        s.samples.push_back(uint16_t(i * 7 % 256));
    return MakePng(s);
}

// Takes the file by value and returns it without its last `bytes` bytes. `bytes` must not exceed
// the size: the subtraction is unsigned and would wrap to a huge length.
std::vector<uint8_t> Cut(std::vector<uint8_t> file, size_t bytes)
{
    file.resize(file.size() - bytes);
    return file;
}

// Lists files and folders directly inside `dir`, names beginning with a dot included.
// directory_iterator promises no order, hence the sort, which lets callers compare with a fixed
// list.
std::vector<std::string> Names(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Runs the program with arguments it must refuse before any conversion. Status 2 is kept for usage
// errors, while the batch and --to-png tests expect 1 when the command is well formed but the work
// fails.
TEST(QorwalCommandLine, UsageErrorsExitTwoAndNameTheFault)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
        // Only the first line of the message. The hint about --help is the same in all the cases
        // and is added in the check.
        const char* message;
    };
    // Some pairs mark a border. "-C" is refused because case matters, and "-p" alone gets another
    // message than no switch at all. "2x" shows that the whole text must be a number, and 0 lies
    // just below the allowed range.
    const Case cases[] = {
        {"unknown option", {"--frobnicate", "-c", "x"}, "qorwal: unknown option '--frobnicate'\n"},
        {"no switch after --no-window", {"--no-window", "a.wal"}, "qorwal: '--no-window' needs -c, -e or -p and a file mask\n"},
        {"nothing after --no-window", {"--no-window"}, "qorwal: '--no-window' needs -c, -e or -p and a file mask\n"},
        {"switch in capitals", {"--no-window", "-C", "x"}, "qorwal: '--no-window' needs -c, -e or -p and a file mask\n"},
        {"no mask", {"--no-window", "-p"}, "qorwal: No file name specified\n"},
        {"no number of jobs", {"--jobs"}, "qorwal: option '--jobs' needs a number\n"},
        {"zero jobs", {"--jobs=0", "--no-window", "-c", "x"}, "qorwal: invalid number of jobs '0' (1 to 1024)\n"},
        {"jobs not a number", {"--jobs", "2x", "--no-window", "-c", "x"}, "qorwal: invalid number of jobs '2x' (1 to 1024)\n"},
        {"--to-png without output", {"--to-png", "a.wal"}, "qorwal: option '--to-png' needs a WAL file and a PNG file\n"},
        {"--to-png with more", {"--to-png", "a.wal", "b.png", "c"}, "qorwal: unexpected argument 'c' after '--to-png IN OUT'\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProcessResult run = Qorwal(c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, std::string(c.message) + "Try 'qorwal --help' for more information.\n");
    }
}

// Calls the parser directly instead of the program, because most of these commands would go on to
// open a window, which cannot be done without a display.
TEST(QorwalCommandLine, WhatIsLeftForTheWindow)
{
    using Action = QorwalCommand::Action;
    struct Case {
        const char* name;
        std::vector<std::string> args;
        Action action;
        std::vector<std::string> rest;
        unsigned jobs;
    };
    // The first argument that is no option ends the options, so "--help" after "a.wal" stays in
    // `rest`. "--" ends them too and is itself dropped, which lets a file be called "--odd.wal".
    // Without --jobs the number is 0, a value the user cannot give. Once --help is met, the
    // incomplete --no-window after it is no error.
    const Case cases[] = {
        {"nothing", {}, Action::Window, {}, 0},
        {"a WAL", {"a.wal", "--help"}, Action::Window, {"a.wal", "--help"}, 0},
        {"a batch on three threads", {"--jobs", "3", "-c", "*.wal"}, Action::Window, {"-c", "*.wal"}, 3},
        {"a file named like an option", {"--jobs=2", "--", "--odd.wal"}, Action::Window, {"--odd.wal"}, 2},
        {"help wins", {"--jobs=2", "--help", "--no-window"}, Action::Help, {}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QorwalCommand command = ParseQorwalCommand(c.args);
        EXPECT_EQ(command.action, c.action);
        EXPECT_EQ(command.rest, c.rest);
        EXPECT_EQ(command.jobs, c.jobs);
    }
    // The switch decides the kind and what follows becomes the masks, in the order given. The
    // parser leaves "b*.bmp" as it is and does not look for files.
    const QorwalCommand batch = ParseQorwalCommand({"--no-window", "-e", "a.png", "b*.bmp"});
    EXPECT_EQ(batch.action, Action::Batch);
    EXPECT_EQ(batch.kind, BatchKind::PictureToWal);
    EXPECT_EQ(batch.masks, (std::vector<std::string>{"a.png", "b*.bmp"}));
}

TEST(QorwalCommandLine, HelpAndVersionNeedNoDisplay)
{
    // The unknown option comes after --help on purpose: help must still be printed with status 0.
    const ProcessResult help = Qorwal({"--help", "--frobnicate"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out, QorwalHelpText());
    // Comparing with QorwalHelpText alone would also pass if that text had lost an option, so the
    // forms a user needs are looked for one by one.
    for (const char* form : {"--no-window", "--to-png", "-c MASK", "-p MASK", "-e MASK", "--jobs N", "Exit status"})
        EXPECT_NE(help.out.find(form), std::string::npos) << form;

    const ProcessResult version = Qorwal({"--version"});
    EXPECT_EQ(version.status, 0);
    // regex_match must cover the whole output, so the line may hold nothing but the name, at least
    // two numbers joined by dots, and one newline.
    EXPECT_TRUE(std::regex_match(version.out, std::regex("qorwal [0-9]+(\\.[0-9]+)+\n"))) << version.out;
}

// Each case fills a folder, runs one batch and checks status, both streams and the names left in
// the folder. A wrong size or a mask without matches lets the batch go on but makes the status 1,
// while a file that cannot be read ends it there.
TEST(QorwalCommandLine, WindowlessBatchesReportEachFileAndExitByTheirOutcome)
{
    struct File {
        std::string name;
        std::vector<uint8_t> bytes;
    };
    struct Case {
        const char* name;
        std::vector<File> files;
        std::vector<std::string> args;  // "D/" stands for the folder
        int status;
        std::string out, err;
        std::vector<std::string> written;
    };
    // With 900 bytes the reader runs out of data, so this stands for a damaged WAL in the middle
    // of a batch.
    std::vector<uint8_t> broken = Wal(4, 4);
    broken.resize(900);
    // Matches of one mask are converted in name order, where "." sorts before letters, so ".h.wal"
    // comes first. The masks themselves keep their order: b.wal, named first, is done before
    // a.wal. "b.TGA" shows that capitals in the extension are accepted. In the JPEG and TGA case
    // the 100-wide c.tga is only reported, but the shortened d.jpeg ends the batch, so e.tga gets
    // no WAL although it is good.
    const Case cases[] = {
        {"-c over every match, folders skipped",
         {{"b.wal", Wal(4, 4)}, {"a.wal", Wal(8, 2)}, {".h.wal", Wal(2, 2)}, {"sub.wal/", {}}},
         {"--no-window", "-c", "D/*.wal"},
         0,
         "D/.h.wal -> D/.h.bmp\nD/a.wal -> D/a.bmp\nD/b.wal -> D/b.bmp\n",
         "",
         {".h.bmp", "a.bmp", "b.bmp"}},
        {"-p, one mask of several matches nothing",
         {{"a.wal", Wal(4, 4)}, {"b.wal", Wal(4, 8)}},
         {"--no-window", "-p", "D/b.wal", "D/none*.wal", "D/a.wal"},
         1,
         "D/b.wal -> D/b.png\nD/a.wal -> D/a.png\n",
         "qorwal: No files found with D/none*.wal\n",
         {"a.png", "b.png"}},
        {"-e of BMP and PNG, one of a wrong size",
         {{"a.png", Png(16, 16)}, {"b.bmp", MakeBmp24(8, 8, std::vector<uint32_t>(64, 0x123456))}, {"c.png", Png(100, 64)}},
         {"--jobs", "3", "--no-window", "-e", "D/*"},
         1,
         "D/a.png -> D/a.wal\nD/b.bmp -> D/b.wal\n",
         "qorwal: D/c.png: Width and height must be a power of 2 and <= 256\n",
         {"a.wal", "b.wal"}},
        {"-e of JPEG and TGA, one of a wrong size, then one cut short",
         {{"a.jpg", MakeJpeg(RgbJpeg(16, 16, [](int x, int y) { return uint32_t(x * 16) << 16 | uint32_t(y * 16); }))},
          {"b.TGA", MakeTga(TrueColorTga(8, 4, 32, true, [](int x, int) { return 0x80000000u | uint32_t(x * 30); }))},
          {"c.tga", MakeTga(TrueColorTga(100, 64, 24, false, [](int, int) { return 0xFF102030u; }))},
          {"d.jpeg", Cut(MakeJpeg(RgbJpeg(16, 16, [](int, int) { return 0x808080u; })), 40)},
          {"e.tga", MakeTga(TrueColorTga(4, 4, 24, false, [](int, int) { return 0xFF102030u; }))}},
         {"--no-window", "-e", "D/*"},
         1,
         "D/a.jpg -> D/a.wal\nD/b.TGA -> D/b.wal\n",
         "qorwal: D/c.tga: Width and height must be a power of 2 and <= 256\nqorwal: D/d.jpeg: Read beyond end of file\n",
         {"a.wal", "b.wal"}},
        {"-c ends at a damaged file",
         {{"a.wal", Wal(4, 4)}, {"b.wal", broken}, {"c.wal", Wal(4, 4)}},
         {"--no-window", "-c", "D/*.wal"},
         1,
         "D/a.wal -> D/a.bmp\n",
         "qorwal: D/b.wal: Read beyond end of file\n",
         {"a.bmp"}},
        {"-e ends at a file that is no picture",
         {{"a.bmp", MakeBmp24(2, 2, {1, 2, 3, 4})}, {"b.bmp", {'h', 'i'}}, {"c.bmp", MakeBmp24(2, 2, {1, 2, 3, 4})}},
         {"--no-window", "-e", "D/*.bmp"},
         1,
         "D/a.bmp -> D/a.wal\n",
         "qorwal: D/b.bmp: Not a BMP file\n",
         {"a.wal"}},
        {"a mask that matches nothing at all", {}, {"--no-window", "-e", "D/*.png"}, 1, "", "qorwal: No files found with D/*.png\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = ScratchDir("cmdline-batch");
        std::vector<std::string> inputs;
        for (const File& f : c.files) {
            // A name with a slash at its end asks for a folder instead of a file. The slash is cut
            // off for `inputs`, because Names returns "sub.wal" without it.
            if (f.name.ends_with("/")) {
                fs::create_directories(dir + "/" + f.name);
            } else {
                WriteBytes(dir + "/" + f.name, f.bytes);
            }
            inputs.push_back(f.name.ends_with("/") ? f.name.substr(0, f.name.size() - 1) : f.name);
        }
        // The search goes on after each replacement: the folder's own name
        // may hold "D/" (a random suffix ending in D).
        auto inFolder = [&](std::string text) {
            for (size_t at = 0; (at = text.find("D/", at)) != std::string::npos; at += dir.size() + 1)
                text.replace(at, 2, dir + "/");
            return text;
        };
        std::vector<std::string> args;
        for (const std::string& a : c.args)
            args.push_back(inFolder(a));
        const ProcessResult run = Qorwal(args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, inFolder(c.out));
        EXPECT_EQ(run.err, inFolder(c.err));
        // Inputs and new files together must be the whole folder, which shows that no input
        // vanished and no temporary file stayed. Names are listed once each, so `written` may hold
        // only files that were not there before.
        std::vector<std::string> expected = inputs;
        expected.insert(expected.end(), c.written.begin(), c.written.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Names(dir), expected);
    }
}

// The program is started inside the folder. Its reports then carry no folder either, and the mask
// must not reach down into "sub".
TEST(QorwalCommandLine, AMaskWithoutAFolderConvertsInTheWorkingDirectory)
{
    const std::string dir = ScratchDir("cmdline-cwd");
    WriteBytes(dir + "/a.wal", Wal(4, 4));
    fs::create_directories(dir + "/sub");
    WriteBytes(dir + "/sub/b.wal", Wal(4, 4));
    const ProcessResult run = Qorwal({"--no-window", "-c", "*.wal"}, dir);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "a.wal -> a.bmp\n");
    EXPECT_TRUE(fs::exists(dir + "/a.bmp"));
    EXPECT_FALSE(fs::exists(dir + "/sub/b.bmp"));
}

TEST(QorwalCommandLine, ToPngWritesLevelZeroAsAPalettedPng)
{
    const std::string dir = ScratchDir("cmdline-topng");
    // Any WAL that reads, a power of two or not.
    const TFast256 texture = Texture(300, 20, 3);
    std::vector<uint8_t> wal = WalBytes("t.wal", texture);
    WriteBytes(dir + "/t.wal", wal);
    const ProcessResult run = Qorwal({"--to-png", dir + "/t.wal", dir + "/t.png"});
    EXPECT_EQ(run.status, 0);
    // Joining both streams checks in one go that success is silent.
    EXPECT_EQ(run.out + run.err, "");
    const PngPicture png = DecodePng(ReadBytes(dir + "/t.png"));
    EXPECT_EQ(png.width, 300);
    EXPECT_EQ(png.height, 20);
    EXPECT_EQ(png.color, PngColor::Indexed);
    EXPECT_EQ(png.pixels, texture.Pixels);
    // Must hold before entry 10 is read, or the index could lie outside the vector.
    ASSERT_EQ(png.palette.size(), 256u);
    // The texture holds this entry as blue 10, green 10 + 3 = 13 and red 255 - 10 = 245. PNG
    // palettes are in red, green, blue order, so a swap of the channels would show here.
    EXPECT_EQ(png.palette[10], (std::array<uint8_t, 3>{245, 13, 10}));

    // Failures: a message naming the file, status 1, nothing written over.
    WriteBytes(dir + "/short.wal", std::vector<uint8_t>(wal.begin(), wal.begin() + 1000));
    // Three bytes that are no PNG serve as a marker. If a failing run opened its output before it
    // had read the WAL, they would be lost.
    WriteBytes(dir + "/kept.png", {1, 2, 3});
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string err;
    };
    // The first two fail on the input and name the WAL. The third reads a good WAL and fails on
    // the output, so the message names the PNG, with the same "File not found" for a missing
    // folder.
    const Case cases[] = {
        {"a damaged WAL", {dir + "/short.wal", dir + "/kept.png"}, "qorwal: " + dir + "/short.wal: Read beyond end of file\n"},
        {"no WAL", {dir + "/none.wal", dir + "/kept.png"}, "qorwal: " + dir + "/none.wal: File not found\n"},
        {"no folder for the PNG", {dir + "/t.wal", dir + "/none/t.png"}, "qorwal: " + dir + "/none/t.png: File not found\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProcessResult failed = Qorwal({"--to-png", c.args[0], c.args[1]});
        EXPECT_EQ(failed.status, 1);
        EXPECT_EQ(failed.out, "");
        EXPECT_EQ(failed.err, c.err);
    }
    EXPECT_EQ(ReadBytes(dir + "/kept.png"), (std::vector<uint8_t>{1, 2, 3}));
    // The list is complete, so it also rules out temporary files and a newly made folder "none".
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"kept.png", "short.wal", "t.png", "t.wal"}));
}

} // namespace
