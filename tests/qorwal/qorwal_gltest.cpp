// The converter window: its layout, its File menu and its command line.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QTest>
#include <filesystem>

#include "qorwal/mainu.h"
#include "qorwal/walfile.h"
#include "platform/bytereader.h"
#include "platform/errorbox.h"
#include "tests/support/bmpwriter.h"
#include "tests/support/jpegwriter.h"
#include "tests/support/pngwriter.h"
#include "tests/support/tgawriter.h"
#include "tests/support/testsupport.h"

namespace fs = std::filesystem;

// Readable failure messages for texts and lists of texts.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// Both texts include the box title, because the message hook of the fixture joins title and text
// with ": ".
const QString kBadSize = QStringLiteral("Error: Width and height must be a power of 2 and <= 256");
const QString kOpenFirst = QStringLiteral("Error: Open an image first.");

// Red equals the index, so no two entries share a colour and a painted pixel tells which index it
// came from. Entry 1 is (1, 254, 7).
QRgb PaletteColour(int i) { return qRgb(i, 255 - i, (i * 7) & 255); }

// A WAL as the converter reads it: header, palette, level 0 at 892.
std::vector<uint8_t> WalFile(int w, int h, int seed = 0)
{
    // The palette takes 768 bytes from 120 to 888; the four bytes between it and the pixels at 892
    // stay zero.
    std::vector<uint8_t> f(892, 0);
    f[0] = 3;
    PutI32(&f[36], w);
    PutI32(&f[40], h);
    // Of the level offsets this is the one filled in. The others stay 0, so these files suit code
    // that reads level 0 but not a test of the smaller levels.
    PutU32(&f[44], 892);
    for (int i = 0; i < 256; ++i) {
        const QRgb c = PaletteColour(i);
        f[size_t(120 + 3 * i)] = uint8_t(qRed(c));
        f[size_t(121 + 3 * i)] = uint8_t(qGreen(c));
        f[size_t(122 + 3 * i)] = uint8_t(qBlue(c));
    }
    // The seed shifts every index, so files of equal size still differ. Pixel (1, 1) with seed 0
    // is 8, and indexes 251 to 255 do not occur.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            f.push_back(uint8_t((x * 3 + y * 5 + seed) % 251));
    return f;
}

// Builds an 8-bit BMP with a full table of 256 colours. The sides are not checked, so tests can
// also ask for sizes that the converter refuses, such as 100 x 64.
std::vector<uint8_t> Bmp8(int w, int h)
{
    BmpLayout s;
    s.width = w;
    s.height = h;
    // qRgb sets the alpha byte to 255; the mask clears it for the colour table.
    for (uint32_t i = 0; i < 256; ++i)
        s.table.push_back(PaletteColour(int(i)) & 0xFFFFFF);
    // Since 13 is odd, any 256 pixels in a row use each index once.
    for (int i = 0; i < w * h; ++i)
        s.pixels.push_back(uint32_t(i * 13 % 256));
    return MakeBmp(s);
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Lists files and folders of one level, without descending. The sort is needed because a directory
// iterator gives its entries in no defined order.
std::vector<std::string> Names(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Gives each test its own folder and takes the place of the two things that would wait for a user:
// message boxes end up in messages, and file dialogs are answered from a list set by Answer.
class Converter : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = ScratchDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The hook captures this, so TearDown has to remove it before the fixture is destroyed.
        SetMessageHook([this](const QString& title, const QString& text) {
            // Stored before the callback runs, so onMessage can already see the new entry.
            messages << title + ": " + text;
            if (onMessage)
                onMessage();
        });
    }
    void TearDown() override { SetMessageHook({}); }

    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const std::string path = dir + "/" + name;
        // A name may contain folders, as in "dotted.dir/plain"; they are made on the way.
        fs::create_directories(fs::path(path).parent_path());
        WriteBytes(path, bytes);
        return path;
    }

    // Runs the batch of a shown window to its end.
    void RunShown(TForm1& form)
    {
        form.show();
        // qWaitFor keeps the event loop going, which the batch needs to make progress. A failed
        // ASSERT here leaves this helper but not the test that called it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return form.BatchFinished(); }, 10000));
    }

    // The dialogs answer with these paths in turn; "" cancels.
    void Answer(TForm1& form, QStringList paths)
    {
        answers = std::move(paths);
        form.RunDialog = [this](QFileDialog& d) {
            asked << d.objectName();
            // Once the list is used up, further dialogs count as cancelled instead of blocking the
            // test.
            return answers.isEmpty() ? QString() : answers.takeFirst();
        };
    }

    // The standard error box carries the program's name as its title.
    static QString Standard(const QString& text) { return QCoreApplication::applicationName() + ": " + text; }

    std::string dir;
    QStringList messages;
    // Called while a message is being reported, which lets a test look at the window in the middle
    // of a batch.
    std::function<void()> onMessage;
    QStringList answers;
    // Object names of the dialogs in the order they were requested; a dialog that should not
    // appear shows up here as an extra entry.
    QStringList asked;
};

TEST_F(Converter, WindowLayoutMenuAndDialogs)
{
    TForm1 form({});
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.objectName(), "TForm1");
    EXPECT_EQ(form.windowTitle(), "QorWAL");
    EXPECT_EQ(form.pos(), QPoint(348, 198));
    EXPECT_EQ(form.Client->size(), QSize(256, 256));
    // Equal minimum and maximum sizes are what keep the window from being resized.
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    EXPECT_FALSE(form.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(form.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(form.Label1->text(), "Converting...");
    EXPECT_EQ(form.Label1->pos(), QPoint(96, 96));
    EXPECT_FALSE(form.Label1->isVisible());

    EXPECT_EQ(form.File1->title(), "File");
    // One string per entry combines object name and caption, with "-" for a separator, so a single
    // comparison covers order, names and texts.
    QStringList items;
    for (QAction* a : form.File1->actions())
        items << a->objectName() + "=" + (a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(items, QStringList({"Open1=Open...", "Openrecent1=Open recent", "Save1=Save...", "N1=-", "Import1=Import...",
                                  "Export1=Export...", "N2=-", "Exportmiplevels1=Export mip levels..."}));

    struct DialogCase {
        QFileDialog* dialog;
        const char* name;
        QFileDialog::AcceptMode mode;
        QStringList filters;
        const char* suffix;
    };
    const DialogCase dialogs[] = {
        {form.OpenDialog1(), "OpenDialog1", QFileDialog::AcceptOpen, {"Qorvane mipmap textures(*.wal)"}, ""},
        {form.SaveDialog2(), "SaveDialog2", QFileDialog::AcceptSave, {"Qorvane mipmap textures(*.wal)"}, "wal"},
        {form.OpenDialog2(), "OpenDialog2", QFileDialog::AcceptOpen,
         {"Pictures (*.bmp *.png *.jpg *.jpeg *.tga)", "Bitmaps (*.bmp)", "PNG pictures (*.png)",
          "JPEG pictures (*.jpg *.jpeg)", "TGA pictures (*.tga)"},
         ""},
        {form.SaveDialog1(), "SaveDialog1", QFileDialog::AcceptSave, {"Bitmaps (*.bmp)", "PNG pictures (*.png)"}, "bmp"},
    };
    for (const DialogCase& d : dialogs) {
        SCOPED_TRACE(d.name);
        EXPECT_EQ(d.dialog->objectName(), d.name);
        EXPECT_EQ(d.dialog->acceptMode(), d.mode);
        EXPECT_EQ(d.dialog->nameFilters(), d.filters);
        EXPECT_EQ(d.dialog->defaultSuffix(), d.suffix);
        EXPECT_TRUE(d.dialog->testOption(QFileDialog::DontUseNativeDialog));
    }
    EXPECT_NE(form.OpenDialog2()->findChild<QLabel*>("Preview"), nullptr);
    // A name typed without an extension in Export... takes the chosen kind's.
    form.SaveDialog1()->selectNameFilter("PNG pictures (*.png)");
    // Emitted by hand to stand in for a user picking the filter, since the default suffix follows
    // this signal.
    emit form.SaveDialog1()->filterSelected("PNG pictures (*.png)");
    EXPECT_EQ(form.SaveDialog1()->defaultSuffix(), "png");
    emit form.SaveDialog1()->filterSelected("Bitmaps (*.bmp)");
    EXPECT_EQ(form.SaveDialog1()->defaultSuffix(), "bmp");
}

TEST_F(Converter, CommandLineWithoutBatch)
{
    const std::string wal = Write("skin.wal", WalFile(4, 2));
    // 100 zero bytes end before the palette at 120.
    const std::string broken = Write("broken.wal", std::vector<uint8_t>(100, 0));
    // The path exists and has the right extension, but a folder has to be reported like a file
    // that is not there.
    fs::create_directories(dir + "/folder.wal");
    struct Case {
        const char* name;
        QStringList args;
        QStringList messages;
        int width;
    };
    const Case cases[] = {
        {"no argument", {}, {}, 0},
        {"-c alone", {"-c"}, {"Error: No file name specified"}, 0},
        {"-e alone", {"-e"}, {"Error: No file name specified"}, 0},
        {"a switch in capitals is a file name", {"-C", Q(wal)}, {"Error: File not found -C"}, 0},
        {"a missing file", {"nosuch.wal"}, {"Error: File not found nosuch.wal"}, 0},
        {"a folder", {Q(dir + "/folder.wal")}, {Q("Error: File not found " + dir + "/folder.wal")}, 0},
        {"a WAL, further arguments ignored", {Q(wal), "-c", "x"}, {}, 4},
        {"a file too short for its header", {Q(broken)}, {Standard("Read beyond end of file")}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        // The messages are compared without showing the window, so a file argument has to be
        // handled within the constructor.
        TForm1 form(c.args);
        EXPECT_EQ(messages, c.messages);
        EXPECT_FALSE(form.BatchMode);
        EXPECT_EQ(form.Picture.Width, c.width);
        // An ordinary window paints: button face, or the picture.
        const QImage shot = form.Client->grab().toImage();
        // WalFile with seed 0 puts index 0 in the top left corner, hence PaletteColour(0). Alpha
        // is masked out on both sides.
        const QRgb want = c.width ? PaletteColour(0) : form.palette().color(QPalette::Button).rgb();
        EXPECT_EQ(shot.pixel(0, 0) & 0xFFFFFF, want & 0xFFFFFF);
    }
}

TEST_F(Converter, WalBatchConvertsEveryMatchBesideItsSource)
{
    Write("a.wal", WalFile(4, 4, 1));
    Write("b.wal", WalFile(8, 2, 2));
    // A shell would leave out a name with a leading dot for *.wal, but the mask of the converter
    // takes it.
    Write(".hidden.wal", WalFile(2, 2, 3));
    Write("notes.txt", {1, 2, 3});
    fs::create_directories(dir + "/sub.wal");           // a folder that the mask matches
    Write("dotted.dir/plain", WalFile(2, 4, 4));        // its only dot is in the folder name
    // The first mask also matches the folder sub.wal, which must be passed over without a message.
    // The second finds a file with no extension, whose output has to become plain.bmp and not be
    // cut at the dot in dotted.dir.
    TForm1 form({"-c", Q(dir + "/*.wal"), Q(dir + "/dotted.dir/*")});
    EXPECT_TRUE(form.BatchMode);
    RunShown(form);

    EXPECT_EQ(messages, QStringList());
    EXPECT_EQ(Names(dir), (std::vector<std::string>{".hidden.bmp", ".hidden.wal", "a.bmp", "a.wal", "b.bmp", "b.wal",
                                                   "dotted.dir", "notes.txt", "sub.wal"}));
    EXPECT_EQ(Names(dir + "/dotted.dir"), (std::vector<std::string>{"plain", "plain.bmp"}));
    // The BMP is the one Export writes for the texture.
    TFast256 b;
    // Read back from the source, so the expected bytes do not depend on what the batch left in the
    // window.
    ReadWal(dir + "/b.wal", b);
    EXPECT_EQ(ReadBytes(dir + "/b.bmp"), b.BmpBytes());

    // The window stays open, paints nothing, and keeps doing so after an Open.
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.Label1->isVisible());
    Answer(form, {Q(dir + "/a.wal")});
    form.Open1Click();
    ASSERT_EQ(form.Picture.Width, 4);
    EXPECT_TRUE(form.BatchMode);
    const QImage shot = form.Client->grab().toImage();
    // The width checked above proves that a picture is loaded, so a differing pixel means it was
    // not painted. With seed 1 the first index is 1, which would show as (1, 254, 7).
    EXPECT_NE(shot.pixel(0, 0) & 0xFFFFFF, PaletteColour(form.Picture.Pixels[0]) & 0xFFFFFF);
}

TEST_F(Converter, BmpBatchWritesPowerOfTwoPicturesAndReportsTheOthers)
{
    Write("good.bmp", Bmp8(64, 64));
    Write("wide.bmp", Bmp8(100, 64));
    TForm1 form({"-e", Q(dir + "/*.bmp")});
    // "Converting..." is on the screen while the batch works.
    int labelPaints = 0;
    struct PaintCounter : QObject {
        int* count;
        explicit PaintCounter(int* c) : count(c) {}
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint)
                ++*count;
            // Returning false passes the event on, so the label still paints itself while being
            // counted.
            return false;
        }
    } counter(&labelPaints);
    // Installed before the window is shown, so the first paint is counted too.
    form.Label1->installEventFilter(&counter);
    bool labelShown = false;
    // The refusal of wide.bmp arrives in the middle of the batch, which makes it a moment to check
    // the label. Visibility alone would not do: a visible widget may not have been painted yet.
    onMessage = [&] { labelShown = form.Label1->isVisible() && labelPaints > 0; };
    RunShown(form);

    EXPECT_EQ(messages, QStringList({kBadSize}));
    EXPECT_TRUE(labelShown);
    EXPECT_FALSE(form.Label1->isVisible());
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"good.bmp", "good.wal", "wide.bmp"}));
    const auto wal = ReadBytes(dir + "/good.wal");
    // Guards the direct reads below, which reach up to byte 39.
    ASSERT_GE(wal.size(), 80u);
    // The name begins at byte 1 and is read up to its first zero byte. It carries the extension of
    // the output file.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&wal[1])), "good.wal");
    EXPECT_EQ(GetI32(&wal[36]), 64);
    // The picture keeps the last loaded file.
    EXPECT_EQ(form.Picture.Width, 100);
}

TEST_F(Converter, BatchReportsMasksThatMatchNothingAndConvertsTheRest)
{
    Write("one.wal", WalFile(2, 2));
    Write("two.wal", WalFile(2, 2));
    // Each argument after the switch is a mask of its own, as when the shell
    // has expanded one.
    TForm1 form({"-c", Q(dir + "/none*.wal"), Q(dir + "/two.wal"), Q(dir + "/one.wal")});
    RunShown(form);
    EXPECT_EQ(messages, QStringList({Q("Error: No files found with " + dir + "/none*.wal")}));
    EXPECT_TRUE(fs::exists(dir + "/one.bmp"));
    EXPECT_TRUE(fs::exists(dir + "/two.bmp"));
}

TEST_F(Converter, AnErrorEndsTheWholeBatch)
{
    Write("a.wal", std::vector<uint8_t>(10, 0));
    Write("b.wal", WalFile(2, 2));
    TForm1 form({"-c", Q(dir + "/*.wal")});
    RunShown(form);
    // A single message, and no b.bmp below: the failure on a.wal stops the batch before b.wal is
    // reached, even though b.wal is sound.
    EXPECT_EQ(messages, QStringList({Standard("Read beyond end of file")}));
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"a.wal", "b.wal"}));
    // The label has to go away on the failing path as well as after a complete batch.
    EXPECT_FALSE(form.Label1->isVisible());
}

TEST_F(Converter, ProgramConvertsAMaskInItsWorkingDirectory)
{
    Write("a.wal", WalFile(4, 4));
    Write("b.wal", WalFile(2, 8));
    Write("skip/c.wal", WalFile(2, 2));
    QProcess program;
    // The mask passed below has no folder, so it must be resolved against this directory.
    program.setWorkingDirectory(Q(dir));
    program.start(QStringLiteral(QOR_QORWAL_PATH), {"-c", "*.wal"});
    ASSERT_TRUE(program.waitForStarted(5000));
    // The result is kept and checked after the kill, so a timeout here does not leave the program
    // running.
    const bool done = QTest::qWaitFor(
        [&] { return fs::exists(dir + "/a.bmp") && fs::exists(dir + "/b.bmp"); }, 15000);
    // The window stays open after the batch.
    QTest::qWait(100);
    const bool running = program.state() == QProcess::Running;
    program.kill();
    program.waitForFinished(5000);
    EXPECT_TRUE(done);
    EXPECT_TRUE(running);
    // The mask covers its own folder and does not descend into skip.
    EXPECT_FALSE(fs::exists(dir + "/skip/c.bmp"));
}

TEST_F(Converter, ImportRefusesSidesThatAreNotPowersOfTwo)
{
    const std::string good = Write("good.bmp", Bmp8(16, 8));
    const struct {
        const char* name;
        int w, h;
    } cases[] = {{"512 x 512", 512, 512}, {"1 x 64", 1, 64}, {"100 x 64", 100, 64}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TForm1 form({});
        messages.clear();
        asked.clear();
        // bad.bmp is written anew in each round. The third path stays unused, because Save1Click
        // has to stop before it asks for a name.
        Answer(form, {Q(good), Q(Write("bad.bmp", Bmp8(c.w, c.h))), Q(dir + "/out.wal")});
        form.Import1Click();
        // A picture must be loaded first; otherwise the Empty check after the refusal would prove
        // nothing.
        ASSERT_EQ(form.Picture.Width, 16);
        form.Import1Click();
        EXPECT_EQ(messages, QStringList({kBadSize}));
        EXPECT_TRUE(form.Picture.Empty());
        // Nothing to save now, and no dialog is shown for it.
        form.Save1Click();
        form.Export1Click();
        EXPECT_EQ(messages, QStringList({kBadSize, kOpenFirst, kOpenFirst}));
        // Two imports and nothing else: neither Save nor Export got as far as its dialog.
        EXPECT_EQ(asked, QStringList({"OpenDialog2", "OpenDialog2"}));
    }
}

TEST_F(Converter, FailedImportOrOpenKeepsThePictureOnShow)
{
    const std::string wal = Write("skin.wal", WalFile(8, 4));
    const std::string text = Write("text.bmp", {'h', 'e', 'l', 'l', 'o'});
    const std::string rle = [&] {
        auto f = Bmp8(4, 4);
        // Byte 30 is the low byte of the compression field in a BMP header, and 1 means RLE8.
        f[30] = 1;
        return Write("rle.bmp", f);
    }();
    const std::string shortWal = Write("short.wal", WalFile(8, 4, 1));
    // An 8 x 4 level needs 32 bytes from 892 on, and this leaves 8 of them.
    fs::resize_file(shortWal, 900);
    std::vector<uint8_t> png = MakePng(PngLayout{4, 4, 0, 8, false, std::vector<uint16_t>(16, 9), {}, {}});
    // The cut removes the closing IEND chunk of 12 bytes and 8 bytes before it. The file is
    // written before png is altered below, so the two faults stay apart.
    const std::string shortPng = Write("short.png", std::vector<uint8_t>(png.begin(), png.end() - 20));
    // IHDR data ends at byte 28 and its stored CRC takes bytes 29 to 32, so this flips a bit of
    // the CRC itself.
    png[30] ^= 1;  // inside the header, whose checksum no longer holds
    const std::string badPng = Write("bad.png", png);
    TForm1 form({Q(wal)});
    const TFast256 before = form.Picture;
    // The order matters: the first four paths answer Import, the next two Open, and the empty one
    // cancels the last Open, which adds no message.
    Answer(form, {Q(text), Q(rle), Q(shortPng), Q(badPng), Q(shortWal), Q(dir + "/missing.wal"), ""});
    form.Import1Click();
    form.Import1Click();
    form.Import1Click();
    form.Import1Click();
    form.Open1Click();
    form.Open1Click();
    form.Open1Click();  // cancelled
    EXPECT_EQ(messages, QStringList({Standard("Not a BMP file"), Standard("Compressed BMP files are not supported"),
                                     Standard("Read beyond end of file"), Standard("Damaged PNG file (IHDR: CRC error)"),
                                     Standard("Read beyond end of file"), Standard("File not found")}));
    EXPECT_EQ(form.Picture.Width, 8);
    EXPECT_EQ(form.Picture.Pixels, before.Pixels);
}

TEST_F(Converter, OpenShowsTheTopLeftAndSaveWritesEveryLevel)
{
    // Neither side is a power of two and both the width and the WAL size exceed the client area.
    // Open and Save take such a picture, while Import would refuse it.
    const std::string wal = Write("big.wal", WalFile(300, 200));
    TForm1 form({});
    Answer(form, {Q(wal), Q(dir + "/saved")});
    form.Open1Click();
    ASSERT_EQ(form.Picture.Width, 300);

    const QImage shot = form.Client->grab().toImage();
    ASSERT_EQ(shot.size(), QSize(256, 256));
    // Rows are 300 indexes apart, the width of the picture, not the 256 that are visible.
    auto shown = [&](int x, int y) { return PaletteColour(form.Picture.Pixels[size_t(y * 300 + x)]) & 0xFFFFFF; };
    EXPECT_EQ(shot.pixel(0, 0) & 0xFFFFFF, shown(0, 0));
    EXPECT_EQ(shot.pixel(255, 199) & 0xFFFFFF, shown(255, 199));
    EXPECT_EQ(shot.pixel(17, 123) & 0xFFFFFF, shown(17, 123));
    // Row 200 is the first below the picture, so the button face shows there.
    EXPECT_EQ(shot.pixel(10, 200), form.palette().color(QPalette::Button).rgb());

    // The save dialog adds ".wal" to a name typed without one; the hook stands
    // in for the dialog, so the name comes back as typed here.
    form.Save1Click();
    EXPECT_EQ(messages, QStringList());
    const auto out = ReadBytes(dir + "/saved");
    EXPECT_EQ(GetI32(&out[36]), 300);
    EXPECT_EQ(GetI32(&out[40]), 200);
    // Levels 300x200, 150x100, 75x50, 37x25, 18x12, 9x6, 4x3, then two fillers.
    const uint32_t sizes[] = {60000, 15000, 3750, 925, 216, 54, 12, 4, 4};
    uint32_t at = 892;
    for (int k = 0; k < 9; ++k) {
        // Levels lie back to back, so each offset is the previous one plus its size: 892, then
        // 60892, then 75892.
        EXPECT_EQ(GetU32(&out[size_t(44 + 4 * k)]), at) << "level " << k;
        at += sizes[k];
    }
    // Nothing follows the last filler; the file ends at 892 + 79965 = 80857.
    EXPECT_EQ(out.size(), at);
}

TEST_F(Converter, ImportThenExportGivesTheSameFile)
{
    const auto original = Bmp8(8, 4);
    const std::string in = Write("in.bmp", original);
    TForm1 form({});
    Answer(form, {Q(in), Q(dir + "/out.bmp")});
    form.Import1Click();
    const TFast256 before = form.Picture;
    form.Export1Click();
    EXPECT_EQ(messages, QStringList());
    // Holds because an 8-bit BMP with 256 colours keeps its indexes and palette on import, so
    // nothing is reduced or reordered on the way out.
    EXPECT_EQ(ReadBytes(dir + "/out.bmp"), original);
    EXPECT_EQ(form.Picture.Pixels, before.Pixels);
    EXPECT_EQ(asked, QStringList({"OpenDialog2", "SaveDialog1"}));
}

TEST_F(Converter, ImportTakesPngAndExportWritesPngByItsName)
{
    // 16-bit samples, three to a pixel: 4 x 2 x 3 = 24. The largest, 23 * 2731 = 62813, still fits
    // in 16 bits.
    PngLayout layout{4, 2, 2, 16, false, {}, {}, {}};
    for (int i = 0; i < 24; ++i)
        layout.samples.push_back(uint16_t(i * 2731));
    const std::string png = Write("in.png", MakePng(layout));
    TFast256 expected;
    expected.LoadPictureBytes(ReadBytes(png));
    TForm1 form({});
    // One import, then three exports. The name of the answer decides the format, as the chosen
    // filter is not touched here.
    Answer(form, {Q(png), Q(dir + "/out.png"), Q(dir + "/out.bmp"), Q(dir + "/out.PNG")});
    form.Import1Click();
    EXPECT_EQ(form.Picture.Width, 4);
    EXPECT_EQ(form.Picture.Pixels, expected.Pixels);
    form.Export1Click();
    form.Export1Click();
    form.Export1Click();
    EXPECT_EQ(messages, QStringList());
    EXPECT_EQ(ReadBytes(dir + "/out.png"), form.Picture.PngBytes());
    EXPECT_EQ(ReadBytes(dir + "/out.bmp"), form.Picture.BmpBytes());
    // Extensions compare exactly, as everywhere in these programs.
    EXPECT_EQ(ReadBytes(dir + "/out.PNG"), form.Picture.BmpBytes());
    // On show: the PNG's pixels in the reduced colours.
    const QImage shot = form.Client->grab().toImage();
    const BgrQuad& first = form.Picture.Palette[form.Picture.Pixels[0]];
    EXPECT_EQ(shot.pixel(0, 0) & 0xFFFFFF, qRgb(first.r, first.g, first.b) & 0xFFFFFF);
}

TEST_F(Converter, ImportTakesJpegAndTgaThroughTheChecksOfEveryPicture)
{
    // Red grows by 16 per column and green by 32 per row, with blue fixed at 64. At 16 x 8 the
    // last corner is red 240 and green 224, so nothing overflows its byte.
    auto ramp = [](int x, int y) { return 0xFF000000u | uint32_t(x * 16) << 16 | uint32_t(y * 32) << 8 | 0x40u; };
    const std::string jpeg = Write("in.jpg", MakeJpeg(RgbJpeg(16, 8, ramp)));
    const std::string tga = Write("in.tga", MakeTga(TrueColorTga(16, 8, 32, false, ramp)));
    const std::string wideJpeg = Write("wide.jpg", MakeJpeg(RgbJpeg(100, 64, ramp)));
    std::vector<uint8_t> cut = MakeTga(TrueColorTga(16, 8, 24, false, ramp));
    // One byte short is enough to make the pixel data incomplete.
    cut.resize(cut.size() - 1);
    const std::string shortTga = Write("short.tga", cut);
    const std::string notJpeg = Write("text.jpg", {'h', 'e', 'l', 'l', 'o'});
    TgaLayout sixteen = TrueColorTga(16, 8, 24, false, ramp);
    sixteen.bitsPerPixel = 16;
    // Two bytes per pixel keep the data length right for 16 bits, so the depth is the reason for
    // the refusal and not a short file.
    sixteen.pixels.resize(16 * 8 * 2);
    const std::string tga16 = Write("sixteen.tga", MakeTga(sixteen));

    for (const std::string& path : {jpeg, tga}) {
        SCOPED_TRACE(path);
        TFast256 expected;
        expected.LoadPictureBytes(ReadBytes(path), path);
        TForm1 form({});
        messages.clear();
        Answer(form, {Q(path), Q(dir + "/out.wal")});
        form.Import1Click();
        EXPECT_EQ(messages, QStringList());
        ASSERT_EQ(form.Picture.Width, 16);
        EXPECT_EQ(form.Picture.Pixels, expected.Pixels);
        // On show: the picture's colours, bottom-right corner included.
        const QImage shot = form.Client->grab().toImage();
        for (QPoint p : {QPoint(0, 0), QPoint(15, 7)}) {
            const BgrQuad& c = form.Picture.Palette[form.Picture.Row(p.y())[p.x()]];
            EXPECT_EQ(shot.pixel(p) & 0xFFFFFF, qRgb(c.r, c.g, c.b) & 0xFFFFFF);
            // JPEG is lossy, so the colours are compared with the source within a margin of 24;
            // the indexes above must match exactly.
            EXPECT_NEAR(c.r, (ramp(p.x(), p.y()) >> 16) & 0xFF, 24);
            EXPECT_NEAR(c.g, (ramp(p.x(), p.y()) >> 8) & 0xFF, 24);
        }
        form.Save1Click();
        TFast256 saved;
        // Reads the saved file back, so Save is checked through the same indexes as the import.
        ReadWal(dir + "/out.wal", saved);
        EXPECT_EQ(saved.Pixels, expected.Pixels);
    }

    // A wrong size empties the picture; a file that cannot be read keeps it.
    TForm1 form({});
    messages.clear();
    // The three unreadable files come before the wrong size, since that one empties the picture
    // they are meant to leave alone.
    Answer(form, {Q(tga), Q(shortTga), Q(notJpeg), Q(tga16), Q(wideJpeg)});
    form.Import1Click();
    const TFast256 before = form.Picture;
    form.Import1Click();
    form.Import1Click();
    form.Import1Click();
    EXPECT_EQ(form.Picture.Pixels, before.Pixels);
    form.Import1Click();
    EXPECT_EQ(messages, QStringList({Standard("Read beyond end of file"), Standard("Not a JPEG file"),
                                     Standard("Unsupported TGA format (true colour, 16 bits per pixel)"), kBadSize}));
    EXPECT_TRUE(form.Picture.Empty());
}

// The same folder converted by the window and by `qorwal --no-window` (with
// no display), each on all cores: the same files, byte for byte.
TEST_F(Converter, WindowlessBatchesWriteWhatTheWindowWrites)
{
    struct Case {
        const char* name;
        QString flag;
        const char* mask;
        QStringList messages;
    };
    // The p files include one refused size, which does not stop the batch. With "*" the WAL files
    // after them match too, and the first one ends the batch with an error.
    const Case cases[] = {
        {"-c", "-c", "*.wal", {}},
        {"-p", "-p", "*.wal", {}},
        {"-e", "-e", "p*", {kBadSize}},
        {"-e ending at a WAL, which is no picture", "-e", "*", {kBadSize, Standard("Not a BMP file")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string windowed = ScratchDir("parity-window");
        const std::string windowless = ScratchDir("parity-shell");
        for (const std::string& folder : {windowed, windowless}) {
            // Numbers from 10 to 21 have two digits, so the names sort in numeric order. The
            // widths cycle through 4, 8 and 16.
            for (int i = 0; i < 12; ++i)
                WriteBytes(folder + "/t" + std::to_string(10 + i) + ".wal", WalFile(4 << (i % 3), 8, i));
            BmpLayout shortTable;
            shortTable.width = shortTable.height = 4;
            shortTable.colorsUsed = 3;
            shortTable.table = {0x102030, 0x405060, 0x708090};
            // Indexes run up to 15 * 17 = 255 with a table of three colours, so both ways must
            // treat indexes beyond the table alike.
            for (uint32_t p = 0; p < 16; ++p)
                shortTable.pixels.push_back(p * 17);
            WriteBytes(folder + "/p1.bmp", MakeBmp(shortTable));
            PngLayout many{16, 16, 6, 8, true, {}, {}, {}};
            for (int p = 0; p < 16 * 16 * 4; ++p)
                many.samples.push_back(uint16_t(p * 37 % 256));
            WriteBytes(folder + "/p2.png", MakePng(many));
            // 12 is no power of two, so this file causes the kBadSize message.
            WriteBytes(folder + "/p3.bmp", MakeBmp24(12, 4, std::vector<uint32_t>(48, 0xABCDEF)));
            WriteBytes(folder + "/p4.bmp", MakeBmp24(8, 8, std::vector<uint32_t>(64, 0x010203)));
            WriteBytes(folder + "/p5.jpg", MakeJpeg(RgbJpeg(32, 16, [](int x, int y) { return uint32_t(x * 8 + y); })));
            WriteBytes(folder + "/p6.tga",
                       MakeTga(TrueColorTga(16, 4, 24, true, [](int x, int y) { return uint32_t(x << 16 | y * 60); })));
        }
        messages.clear();
        TForm1 form({c.flag, Q(windowed + "/" + c.mask)});
        RunShown(form);
        EXPECT_EQ(messages, c.messages);
        // The mask is relative here and resolved in the folder given as the last argument, while
        // the window got a full path.
        const ProcessResult run = RunProgram({QOR_QORWAL_PATH, "--no-window", c.flag.toStdString(), c.mask},
                                             {"DISPLAY", "QT_QPA_PLATFORM"}, windowless);
        // A batch that reported anything has to end with status 1, even if other files were
        // converted.
        EXPECT_EQ(run.status, c.messages.isEmpty() ? 0 : 1) << run.err;
        const std::vector<std::string> names = Names(windowed);
        // The lists must agree before contents are compared, as the loop below takes its names
        // from the windowed folder alone.
        ASSERT_EQ(Names(windowless), names);
        for (const std::string& name : names)
            EXPECT_EQ(ReadBytes(windowless + "/" + name), ReadBytes(windowed + "/" + name)) << name;
    }
}

TEST(IsPowerOfTwoSide, OnlyTwoToTwoHundredFiftySix)
{
    // The range takes in 0, 1 and 512, which a bare test for a single set bit, or for no more than
    // one, would let through.
    for (int side = -4; side <= 600; ++side)
        EXPECT_EQ(IsPowerOfTwoSide(side), side == 2 || side == 4 || side == 8 || side == 16 || side == 32 ||
                                              side == 64 || side == 128 || side == 256)
            << side;
}

} // namespace
