// The converter window as a texture viewer: zoom and scrolling, the pixel
// grid, the mip levels, the palette dock, the status bar, drops, recent
// files, the next and previous texture, and the export of the levels.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>
#include <set>
#include <QUrl>
#include <filesystem>

#include "qorwal/mainu.h"
#include "qorwal/palettedock.h"
#include "qorwal/preferences.h"
#include "qorwal/texview.h"
#include "qorwal/walfile.h"
#include "platform/bytereader.h"
#include "platform/errorbox.h"
#include "platform/fileio.h"
#include "tests/support/bmpwriter.h"
#include "tests/support/jpegwriter.h"
#include "tests/support/tgawriter.h"
#include "tests/support/testsupport.h"

namespace fs = std::filesystem;

// Google Test finds PrintTo by argument-dependent lookup, so it has to stand in QString's own
// global namespace and not in the anonymous one below. With it a failed comparison prints readable
// text in quotes.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// Red equals the index, so no two entries share a colour and a pixel read back from a grab
// identifies its entry. Entry 17 is (17, 51, 238) and entry 200 is (200, 88, 55), the green
// wrapping at 256.
QRgb PaletteColour(int i) { return qRgb(i, (i * 3) & 255, 255 - i); }

// The remainder keeps indexes in 0 to 250, so entries 251 to 255 never occur in a pattern. A step
// right adds 3 and a step down adds 5, so a picture shifted by one texel or with swapped axes
// gives other colours. Values do repeat: with seed 5, both (5, 0) and (0, 3) give 20.
uint8_t PatternIndex(int x, int y, int seed) { return uint8_t((x * 3 + y * 5 + seed) % 251); }

// A WAL whose levels hold their own patterns (seed + level), so that a level
// drawn from the wrong bytes shows. `offsets` overrides level offsets.
std::vector<uint8_t> WalFile(int w, int h, int seed = 0, std::vector<std::pair<int, uint32_t>> offsets = {})
{
    // The fixed part is 892 bytes: width and height at 36 and 40, nine level offsets from 44 to
    // 79, and 256 colours of three bytes from 120 to 887. The first level therefore starts at 892.
    std::vector<uint8_t> f(892, 0);
    f[0] = 3;
    PutI32(&f[36], w);
    PutI32(&f[40], h);
    for (int i = 0; i < 256; ++i) {
        f[size_t(120 + 3 * i)] = uint8_t(qRed(PaletteColour(i)));
        f[size_t(121 + 3 * i)] = uint8_t(qGreen(PaletteColour(i)));
        f[size_t(122 + 3 * i)] = uint8_t(qBlue(PaletteColour(i)));
    }
    for (int k = 0; k < 9; ++k) {
        const int lw = w >> k, lh = h >> k;
        // The offset has to be stored before the level's bytes are appended, as the current size
        // is where they will start. For 64 x 64, level 0 is at 892 and level 1 at 892 + 4096 =
        // 4988.
        PutU32(&f[size_t(44 + 4 * k)], uint32_t(f.size()));
        // A level with a side under 2 gets a four-byte filler in place of texels, but still has an
        // offset. A 16 x 8 texture thus has pictures in levels 0 to 2, and level 3, being 2 x 1,
        // is the first filler.
        if (lw < 2 || lh < 2) {
            f.insert(f.end(), {1, 0, 0, 0});
            continue;
        }
        for (int y = 0; y < lh; ++y)
            for (int x = 0; x < lw; ++x)
                f.push_back(PatternIndex(x, y, seed + 17 * k));
    }
    for (auto [k, offset] : offsets)
        PutU32(&f[size_t(44 + 4 * k)], offset);
    return f;
}

// An 8-bit picture with the same colour table as the WAL files. As 13 is odd, 256 pixels in a row
// take each index once, so even a small picture uses many entries.
std::vector<uint8_t> Bmp8(int w, int h)
{
    BmpLayout s;
    s.width = w;
    s.height = h;
    for (int i = 0; i < 256; ++i)
        s.table.push_back(PaletteColour(i) & 0xFFFFFF);
    for (int i = 0; i < w * h; ++i)
        s.pixels.push_back(uint32_t(i * 13 % 256));
    return MakeBmp(s);
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Drops the alpha byte. qRgb sets it to 255, while other colours in these tests carry none, so
// both sides of a comparison go through here.
QRgb Rgb(QRgb c) { return c & 0xFFFFFF; }

// Gives each test a scratch folder of its own, default preferences, and error boxes that end up in
// a list instead of on the screen. The helpers send events straight to the widgets, so no real
// mouse or file dialog is involved.
class Viewer : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = ScratchDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Zoom, window size, dock and recent files are stored between windows. A file left by an
        // earlier test would change what the next one starts with.
        QFile::remove(QorwalPreferencesPath());
        // Joined as "title: text", the same form that Standard() builds, so that expected messages
        // can be compared as whole strings.
        SetMessageHook([this](const QString& title, const QString& text) { messages << title + ": " + text; });
    }
    // The hook holds a pointer to this fixture, which is destroyed after the test, so it must be
    // taken out before that.
    void TearDown() override { SetMessageHook({}); }

    // Creates the parent folders too, so a name such as "folder/b.wal" works, and returns the full
    // path under the scratch folder.
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const std::string path = dir + "/" + name;
        fs::create_directories(fs::path(path).parent_path());
        WriteBytes(path, bytes);
        return path;
    }

    // Replaces the form's file dialog. Each dialog takes the next path from the list, and once the
    // list is used up it gets an empty string. The list belongs to the fixture, so a later call
    // replaces the answers for all forms set up this way.
    void Answer(TForm1& form, QStringList paths)
    {
        answers = std::move(paths);
        form.RunDialog = [this](QFileDialog&) { return answers.isEmpty() ? QString() : answers.takeFirst(); };
    }

    static void Show(TForm1& form)
    {
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    }

    // What the viewport shows at a canvas point.
    static QRgb Shown(TForm1& form, QImage& shot, QPoint canvasPoint)
    {
        // The mapping takes in both the centring and the scroll position, so callers can work in
        // canvas points. The shot must have been taken at the same scroll position, and the point
        // has to lie inside the viewport.
        const QPoint p = form.Client->Canvas()->mapTo(form.Client->viewport(), canvasPoint);
        return Rgb(shot.pixel(p));
    }
    // The image is a copy. After a change of zoom, level or highlight a new shot is needed, or the
    // old picture is compared.
    static QImage Shot(TForm1& form) { return form.Client->viewport()->grab().toImage(); }

    // The event is delivered before the call returns, so labels can be checked right after it. The
    // real pointer does not move, which is why leaving the canvas has to be sent as an event of
    // its own.
    static void MoveMouse(TForm1& form, QPoint canvasPoint)
    {
        QWidget* canvas = form.Client->Canvas();
        QMouseEvent move(QEvent::MouseMove, canvasPoint, canvas->mapToGlobal(canvasPoint), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(canvas, &move);
    }

    // Sends the drag enter first and then the drop, as Qt does for a real drag. The mime data
    // lives on this stack frame, so the events may refer to it only while the function runs.
    static void Drop(TForm1& form, const QList<QUrl>& urls)
    {
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&form, &enter);
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&form, &drop);
        QTest::qWait(20);  // the file is opened once the drop has returned
    }

    // The standard error box carries the program's name as its title.
    static QString Standard(const QString& text) { return QCoreApplication::applicationName() + ": " + text; }

    std::string dir;
    // In order of arrival. It only grows, so a test clears it before a step whose messages it
    // compares.
    QStringList messages;
    QStringList answers;
};

TEST(ZoomSteps, InAndOutThroughWholeFactors)
{
    const int steps[] = {1, 2, 3, 4, 6, 8, 12, 16};
    // Each neighbouring pair is checked both ways, so the two functions have to agree on the same
    // table. The bound i + 1 keeps the upper neighbour inside the array.
    for (size_t i = 0; i + 1 < std::size(steps); ++i) {
        EXPECT_EQ(ZoomInFrom(steps[i]), steps[i + 1]);
        EXPECT_EQ(ZoomOutFrom(steps[i + 1]), steps[i]);
    }
    EXPECT_EQ(ZoomInFrom(16), 16);
    EXPECT_EQ(ZoomOutFrom(1), 1);
    // A fitted factor between two steps goes to the nearer one on each side.
    EXPECT_EQ(ZoomInFrom(5), 6);
    EXPECT_EQ(ZoomOutFrom(5), 4);
    // The largest whole factor that fits, both sides.
    auto square = [](int side) { return [side](int f) { return QSize(side * f, side * f / 2); }; };
    EXPECT_EQ(FitFactor(square(64), QSize(400, 400)), 6);
    EXPECT_EQ(FitFactor(square(64), QSize(400, 100)), 3);
    EXPECT_EQ(FitFactor(square(8), QSize(4000, 4000)), 16);
    EXPECT_EQ(FitFactor(square(300), QSize(200, 200)), 1);
}

TEST_F(Viewer, DefaultsShowTheTextureAsBeforeWithAStatusBar)
{
    const std::string wal = Write("skin.wal", WalFile(64, 32));
    TForm1 form({Q(wal)});
    Show(form);
    EXPECT_EQ(form.windowTitle(), "QorWAL");
    EXPECT_TRUE(form.Client->IsActualSize());
    EXPECT_FALSE(form.PaletteDock->isVisible());
    EXPECT_FALSE(form.Client->horizontalScrollBar()->isVisible());
    // At actual size the picture is not centred but starts in the top-left corner of the area, so
    // texel and pixel positions are equal. Pixel (64, 0) is the first one right of the 64 texels
    // and shows the background.
    const QImage shot = form.Client->grab().toImage();
    EXPECT_EQ(Rgb(shot.pixel(0, 0)), Rgb(PaletteColour(PatternIndex(0, 0, 0))));
    EXPECT_EQ(Rgb(shot.pixel(63, 31)), Rgb(PaletteColour(PatternIndex(63, 31, 0))));
    EXPECT_EQ(shot.pixel(64, 0), form.palette().color(QPalette::Button).rgb());
    EXPECT_EQ(form.NameLabel->text(), "skin.wal");
    EXPECT_EQ(form.NameLabel->toolTip(), Q(dir));
    EXPECT_EQ(form.SizeLabel->text(), "64 x 32, level 0");
    EXPECT_EQ(form.ZoomLabel->text(), "1x");
    // A long name does not widen the window.
    const int width = form.width();
    // The name has 124 characters with its suffix. The wait lets any layout change happen before
    // the width is compared, and the picture area stays 256 x 256 even for a 4 x 4 texture.
    form.OpenWalFile(Q(Write(std::string(120, 'n') + ".wal", WalFile(4, 4))));
    QTest::qWait(20);
    EXPECT_EQ(form.width(), width);
    EXPECT_EQ(form.Client->size(), QSize(256, 256));
    // The new menu comes after the File menu, which keeps its place.
    EXPECT_EQ(form.MainMenu1->actions().at(0), form.File1->menuAction());
    EXPECT_EQ(form.MainMenu1->actions().at(1), form.View1->menuAction());
}

// The File menu holds all its items at rest, as tools that read a closed
// menu (screen readers, menu exporters) see it; Open recent follows the
// list without the menu being opened.
TEST_F(Viewer, FileMenuHoldsRecentFilesAndTheLevelExportAtRest)
{
    TForm1 form({});
    QStringList items;
    // Separators have no text, so they are written as "-" to check their places in the same list.
    for (QAction* a : form.File1->actions())
        items << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(items, QStringList({"Open...", "Open recent", "Save...", "-", "Import...", "Export...", "-",
                                  "Export mip levels..."}));
    EXPECT_FALSE(form.Openrecent1->isEnabled());  // nothing opened yet

    form.OpenWalFile(Q(Write("first.wal", WalFile(4, 4))));
    // Runs pending events first, so an update of the submenu that is queued while the file opens
    // also counts.
    QCoreApplication::processEvents();
    EXPECT_TRUE(form.Openrecent1->isEnabled());
    ASSERT_EQ(form.Openrecent1->actions().size(), 1);
    EXPECT_EQ(form.Openrecent1->actions().at(0)->text(), "&1 first.wal");
    // The signals are emitted by hand to act out one opening and closing of the menu. The count
    // must still be the eight entries listed above, so opening must not add items a second time.
    emit form.File1->aboutToShow();
    emit form.File1->aboutToHide();
    EXPECT_EQ(form.File1->actions().size(), 8);
}

TEST_F(Viewer, ZoomFactorsFitAndBackToActualSize)
{
    const std::string wal = Write("skin.wal", WalFile(32, 16));
    TForm1 form({Q(wal)});
    Show(form);
    const QSize fixed = form.size();
    struct Step {
        const char* name;
        QAction* action;
        int zoom;
        bool fit;
    };
    // The rows build on each other, so their order matters: each starts from the zoom the row
    // before left. A 32 x 16 texture fits 256 / 32 = 8 times, and zooming in from there goes to 12
    // and ends the fit.
    const Step steps[] = {
        {"zoom in", form.Zoomin1, 2, false},   {"zoom in", form.Zoomin1, 3, false},
        {"zoom out", form.Zoomout1, 2, false}, {"fit to 256 x 256", form.Fittowindow1, 8, true},
        {"zoom in from fit", form.Zoomin1, 12, false}, {"zoom in", form.Zoomin1, 16, false},
        {"zoom in at the top", form.Zoomin1, 16, false}, {"actual size", form.Actualsize1, 1, false},
        {"zoom out at the bottom", form.Zoomout1, 1, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.action->trigger();
        EXPECT_EQ(form.Client->Zoom(), s.zoom);
        EXPECT_EQ(form.Client->Fitting(), s.fit);
        EXPECT_EQ(form.ZoomLabel->text(), QString::number(s.zoom) + "x" + (s.fit ? " (fit)" : ""));
    }
    // Back at actual size the window is fixed at its old size again.
    QTest::qWait(20);
    EXPECT_EQ(form.Client->size(), QSize(256, 256));
    // Equal minimum and maximum sizes are what keeps the user from resizing the window. Fit mode,
    // checked next, must lift this.
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    EXPECT_EQ(form.size(), fixed);

    // Fit is kept as the window is resized; Ctrl + wheel zooms.
    form.Fittowindow1->trigger();
    EXPECT_NE(form.minimumSize(), form.maximumSize());
    form.resize(form.size() + QSize(300, 300));
    // The new size reaches the picture area only through the layout, so the test waits for it: 256
    // + 300 = 556, with a little slack.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.Client->width() >= 550; }));
    // The expected factor comes from the viewport size without scroll bars, so a bar that happens
    // to show cannot lower the fit. At 32 texels across, 550 pixels would hold 17 times, so the
    // cap of 16 decides.
    EXPECT_EQ(form.Client->Zoom(), FitFactor([](int f) { return QSize(32 * f, 16 * f); }, form.Client->maximumViewportSize()));
    EXPECT_GT(form.Client->Zoom(), 8);
    const int fitted = form.Client->Zoom();
    const QPoint at(form.Client->viewport()->width() / 2, form.Client->viewport()->height() / 2);
    // An angle delta of 120 is one notch of an ordinary wheel, and the negative sign turns it
    // towards the user. One notch is one step of the zoom table, here from the fitted factor down.
    QWheelEvent down(at, form.Client->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(form.Client->viewport(), &down);
    EXPECT_EQ(form.Client->Zoom(), ZoomOutFrom(fitted));
    EXPECT_FALSE(form.Client->Fitting());

    // Shortcuts as the menu shows them.
    EXPECT_TRUE(form.Zoomin1->shortcuts().contains(QKeySequence(QKeySequence::ZoomIn)));
    EXPECT_EQ(form.Zoomout1->shortcut(), QKeySequence(QKeySequence::ZoomOut));
    EXPECT_EQ(form.Actualsize1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_0));
    EXPECT_EQ(form.Fittowindow1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
}

TEST_F(Viewer, ZoomedPictureIsCentredWhileSmallerAndScrollsToItsEdgeWhenLarger)
{
    const std::string small = Write("small.wal", WalFile(16, 8, 1));
    const std::string large = Write("large.wal", WalFile(64, 64, 2));
    TForm1 form({Q(small)});
    Show(form);
    form.Client->SetZoom(4);  // 64 x 32 in a 256 x 256 area
    QTest::qWait(20);
    const QSize area = form.Client->viewport()->size();
    // In a viewport of 256 x 256 the 64 x 32 picture starts at (96, 112). The pixels checked below
    // are its first and its last, one inside the second texel (5 / 4 = 1), and one just outside.
    const QPoint corner((area.width() - 64) / 2, (area.height() - 32) / 2);
    EXPECT_EQ(form.Client->Canvas()->mapTo(form.Client->viewport(), form.Client->CanvasPointOf(0, 0, 0)), corner);
    QImage shot = Shot(form);
    EXPECT_EQ(Rgb(shot.pixel(corner)), Rgb(PaletteColour(PatternIndex(0, 0, 1))));
    EXPECT_EQ(Rgb(shot.pixel(corner + QPoint(63, 31))), Rgb(PaletteColour(PatternIndex(15, 7, 1))));
    EXPECT_EQ(Rgb(shot.pixel(corner + QPoint(5, 0))), Rgb(PaletteColour(PatternIndex(1, 0, 1))));
    EXPECT_EQ(shot.pixel(corner - QPoint(1, 1)), form.palette().color(QPalette::Button).rgb());
    EXPECT_FALSE(form.Client->horizontalScrollBar()->isVisible());

    form.OpenWalFile(Q(large));
    // Ctrl + wheel zooms about the mouse: the texel under it stays there.
    form.Client->SetZoom(6);
    QTest::qWait(20);
    // Goes from viewport to canvas to texel, and gives (-1, -1) where there is no texel. The
    // mapping is done anew on each call, as zooming moves the canvas under a fixed mouse position.
    auto texelUnder = [&](QPoint p) {
        const auto t = form.Client->TexelAt(form.Client->Canvas()->mapFrom(form.Client->viewport(), p));
        return t ? QPoint(t->x, t->y) : QPoint(-1, -1);
    };
    const QPoint mouse(100, 80);
    const QPoint under = texelUnder(mouse);
    // The zoom is 6 before the loop, so three notches give 8, 12 and 16. The texel is compared
    // with no wait in between, so the scroll position has to be right as soon as the wheel event
    // returns.
    for (int zoom : {8, 12, 16}) {
        QWheelEvent up(mouse, form.Client->viewport()->mapToGlobal(mouse), QPoint(), QPoint(0, 120), Qt::NoButton,
                       Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(form.Client->viewport(), &up);
        ASSERT_EQ(form.Client->Zoom(), zoom);
        EXPECT_EQ(texelUnder(mouse), under) << zoom;
    }
    EXPECT_GT(form.Client->horizontalScrollBar()->value(), 0);
    QTest::qWait(20);
    QScrollBar* h = form.Client->horizontalScrollBar();
    QScrollBar* v = form.Client->verticalScrollBar();
    EXPECT_TRUE(h->isVisible());
    EXPECT_TRUE(v->isVisible());
    // Dragging with the middle button far past the edge stops at it: the
    // bottom-right texel fills the bottom-right corner.
    QWidget* canvas = form.Client->Canvas();
    const QPoint from = canvas->mapFrom(form.Client->viewport(), QPoint(100, 100));
    // Qt wants both the button that caused the event and the buttons held after it. So the move
    // has no causing button but the middle one held, and the release names the middle one with
    // none held.
    auto send = [&](QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent e(type, p, canvas->mapToGlobal(p), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(canvas, &e);
    };
    send(QEvent::MouseButtonPress, from, Qt::MiddleButton, Qt::MiddleButton);
    // The canvas is 64 x 16 = 1024 pixels wide and high, so 5000 is far beyond the range of either
    // scroll bar.
    send(QEvent::MouseMove, from - QPoint(5000, 5000), Qt::NoButton, Qt::MiddleButton);
    send(QEvent::MouseButtonRelease, from - QPoint(5000, 5000), Qt::MiddleButton, Qt::NoButton);
    EXPECT_EQ(h->value(), h->maximum());
    EXPECT_EQ(v->value(), v->maximum());
    shot = Shot(form);
    const QSize seen = form.Client->viewport()->size();
    // At 16 times the last texel covers the last 16 pixels each way, width - 16 to width - 1.
    // Pixel width - 17 therefore already belongs to texel 62.
    EXPECT_EQ(Rgb(shot.pixel(seen.width() - 1, seen.height() - 1)), Rgb(PaletteColour(PatternIndex(63, 63, 2))));
    EXPECT_EQ(Rgb(shot.pixel(seen.width() - 16, seen.height() - 16)), Rgb(PaletteColour(PatternIndex(63, 63, 2))));
    EXPECT_EQ(Rgb(shot.pixel(seen.width() - 17, seen.height() - 1)), Rgb(PaletteColour(PatternIndex(62, 63, 2))));
    // And back past the other edge.
    send(QEvent::MouseButtonPress, from, Qt::MiddleButton, Qt::MiddleButton);
    send(QEvent::MouseMove, from + QPoint(5000, 5000), Qt::NoButton, Qt::MiddleButton);
    send(QEvent::MouseButtonRelease, from + QPoint(5000, 5000), Qt::MiddleButton, Qt::NoButton);
    EXPECT_EQ(h->value(), 0);
    EXPECT_EQ(v->value(), 0);
    EXPECT_EQ(Rgb(Shot(form).pixel(0, 0)), Rgb(PaletteColour(PatternIndex(0, 0, 2))));
}

TEST_F(Viewer, PixelGridLiesBetweenTexelsFromEightTimes)
{
    const std::string wal = Write("skin.wal", WalFile(8, 8, 3));
    TForm1 form({Q(wal)});
    Show(form);
    form.Pixelgrid1->setChecked(true);
    // Factors on both sides of the limit of 8. The grid takes the first row and column of a
    // texel's own pixels: at 8 times, texel (1, 1) starts 8 pixels in, so its pixel (0, 0) is a
    // line and its pixel (7, 7) keeps the colour.
    for (int zoom : {1, 4, 6, 8, 16}) {
        SCOPED_TRACE(zoom);
        form.Client->SetZoom(zoom);
        QTest::qWait(10);
        QImage shot = Shot(form);
        const QPoint t11 = form.Client->CanvasPointOf(0, 1, 1);  // top-left screen pixel of texel (1, 1)
        const QPoint t00 = form.Client->CanvasPointOf(0, 0, 0);
        const QRgb texel11 = Rgb(PaletteColour(PatternIndex(1, 1, 3)));
        const bool grid = zoom >= 8;
        EXPECT_EQ(Shown(form, shot, t11), grid ? Rgb(kGridColour) : texel11);
        EXPECT_EQ(Shown(form, shot, t11 + QPoint(zoom - 1, zoom - 1)), texel11);
        EXPECT_EQ(Shown(form, shot, t11 + QPoint(0, zoom / 2)), grid ? Rgb(kGridColour) : texel11);
        // No line round the outside of the picture.
        EXPECT_EQ(Shown(form, shot, t00), Rgb(PaletteColour(PatternIndex(0, 0, 3))));
        EXPECT_EQ(Shown(form, shot, t00 + QPoint(8 * zoom - 1, 8 * zoom - 1)), Rgb(PaletteColour(PatternIndex(7, 7, 3))));
    }
    // The zoom is still 16 from the last round, so the line can go only because the grid was
    // switched off.
    form.Pixelgrid1->setChecked(false);
    QImage shot = Shot(form);
    EXPECT_EQ(Shown(form, shot, form.Client->CanvasPointOf(0, 1, 1)), Rgb(PaletteColour(PatternIndex(1, 1, 3))));
}

// A 64 x 64 texture whose level 3 lies past the end of the file and whose
// level 1 is placed after all the others.
TEST_F(Viewer, EachMipLevelIsDrawnFromTheFilesOwnBytes)
{
    std::vector<uint8_t> bytes = WalFile(64, 64, 4);
    const uint32_t moved = uint32_t(bytes.size());
    const uint32_t level1 = GetU32(&bytes[48]);
    bytes.insert(bytes.end(), bytes.begin() + level1, bytes.begin() + level1 + 32 * 32);
    // The old place of level 1 is blanked. Drawing that takes the levels as lying one after
    // another, and not by their offsets, would show entry 0 there.
    std::fill(bytes.begin() + level1, bytes.begin() + level1 + 32 * 32, uint8_t(0));
    PutU32(&bytes[48], moved);
    // Only 10 bytes are left from this offset to the end of the file, while the 8 x 8 level needs
    // 64.
    PutU32(&bytes[56], uint32_t(bytes.size()) - 10);
    const std::string wal = Write("levels.wal", bytes);
    TForm1 form({Q(wal)});
    Show(form);
    form.Client->SetZoom(2);
    for (int k = 0; k < 9; ++k) {
        SCOPED_TRACE(k);
        const int side = 64 >> k;
        const QString state = k == 3 ? ", missing" : k >= 6 ? ", no picture" : "";
        EXPECT_EQ(form.LevelActions[size_t(k)]->text(), QStringLiteral("Level %1 (%2 x %2%3)").arg(k).arg(side).arg(state));
        // A missing level can still be chosen, and then shows crossed out. Levels 6 to 8 have
        // sides of 1 or 0, hold only fillers and cannot be chosen.
        EXPECT_EQ(form.LevelActions[size_t(k)]->isEnabled(), k < 6);
        if (k >= 6)
            continue;
        form.LevelActions[size_t(k)]->trigger();
        ASSERT_EQ(form.Client->Level(), k);
        QTest::qWait(10);
        QImage shot = Shot(form);
        if (k == 3) {
            EXPECT_EQ(form.SizeLabel->text(), "8 x 8, level 3 missing");
            // Crossed out: no texel of it is drawn.
            EXPECT_FALSE(form.Client->TexelAt(form.Client->CanvasPointOf(3, 4, 3)));
            continue;
        }
        EXPECT_EQ(form.SizeLabel->text(), QStringLiteral("%1 x %1, level %2").arg(side).arg(k));
        const uint32_t offset = k == 1 ? moved : GetU32(&bytes[size_t(44 + 4 * k)]);
        // Takes a sample of the texels, every 9th row and 12th column at level 0. The max keeps
        // the step at 1 where the division gives 0, as for sides 4 and 2, which would otherwise
        // loop forever.
        for (int y = 0; y < side; y += std::max(1, side / 7))
            for (int x = 0; x < side; x += std::max(1, side / 5)) {
                const uint8_t index = bytes[offset + size_t(y * side + x)];
                ASSERT_EQ(Shown(form, shot, form.Client->CanvasPointOf(k, x, y)), Rgb(PaletteColour(index)))
                    << x << ", " << y;
            }
    }
    // PageDown and PageUp step over the fillers at the end and stop there.
    form.Client->SetLevel(0);
    QStringList seen;
    // Seven steps are more than there are levels to reach. The missing level 3 is stopped at like
    // any other, and 5, at 2 x 2, is the last one with a picture.
    for (int i = 0; i < 7; ++i) {
        form.Smallerlevel1->trigger();
        seen << QString::number(form.Client->Level());
    }
    EXPECT_EQ(seen, QStringList({"1", "2", "3", "4", "5", "5", "5"}));
    form.Largerlevel1->trigger();
    EXPECT_EQ(form.Client->Level(), 4);
    EXPECT_EQ(form.Smallerlevel1->shortcut(), QKeySequence(Qt::Key_PageDown));
    EXPECT_EQ(form.Largerlevel1->shortcut(), QKeySequence(Qt::Key_PageUp));

    // All levels side by side at the same zoom, left to right.
    form.Client->SetZoom(1);
    form.Alllevels1->setChecked(true);
    QTest::qWait(10);
    EXPECT_EQ(form.SizeLabel->text(), "64 x 64, all levels");
    QImage shot = Shot(form);
    int previousRight = -1;
    // Level 3 is left out, as a missing level has no texels to compare. Each level must start at
    // least one pixel beyond the end of the one before, and all share the same top edge.
    for (int k : {0, 1, 2, 4, 5}) {
        SCOPED_TRACE(k);
        const int side = 64 >> k;
        const uint32_t offset = k == 1 ? moved : GetU32(&bytes[size_t(44 + 4 * k)]);
        const QPoint at = form.Client->CanvasPointOf(k, side - 1, side - 1);
        EXPECT_EQ(Shown(form, shot, at), Rgb(PaletteColour(bytes[offset + size_t(side * side - 1)])));
        EXPECT_EQ(form.Client->CanvasPointOf(k, 0, 0).y(), form.Client->CanvasPointOf(0, 0, 0).y());
        EXPECT_GT(form.Client->CanvasPointOf(k, 0, 0).x(), previousRight);
        previousRight = at.x() + 1;
    }
}

TEST_F(Viewer, PaletteDockColoursUsedEntriesAndHighlight)
{
    // 4 x 4 of indexes 0 to 15 spread over the rows' pattern.
    const std::string wal = Write("skin.wal", WalFile(16, 16, 5));
    TForm1 form({Q(wal)});
    Show(form);
    form.Palette1->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.PaletteDock->isVisible(); }));
    PaletteGrid* grid = form.PaletteDock->Grid;
    const QImage cells = grid->grab().toImage();
    for (int i : {0, 1, 17, 128, 200, 255}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Rgb(cells.pixel(grid->CellRect(i).center())), Rgb(PaletteColour(i)));
    }
    // Each cell's tip gives its index.
    const QPoint cell17 = grid->CellRect(17).center();
    QHelpEvent tip(QEvent::ToolTip, cell17, grid->mapToGlobal(cell17));
    QApplication::sendEvent(grid, &tip);
    // The colour is padded with zeros to six hex digits, so entry 17 reads "17 (#1133ee)".
    EXPECT_EQ(QToolTip::text(), QStringLiteral("17 (#%1)").arg(Rgb(PaletteColour(17)), 6, 16, QLatin1Char('0')));
    // The expected count covers the four levels with pictures, 16 x 16 down to 2 x 2, each with
    // its own seed of 5, 22, 39 and 56. The dock has to count all levels and not only the one
    // shown, and must leave the fillers out.
    std::set<int> used;
    for (int k = 0; k < 4; ++k)
        for (int y = 0; y < (16 >> k); ++y)
            for (int x = 0; x < (16 >> k); ++x)
                used.insert(PatternIndex(x, y, 5 + 17 * k));
    EXPECT_EQ(form.PaletteDock->UsedCount(), int(used.size()));
    EXPECT_EQ(form.PaletteDock->UsedLabel->text(), QString::number(used.size()) + " of 256 entries used");

    // A click on a cell highlights that index's pixels, the others dimmed;
    // a second click ends it.
    const int chosen = PatternIndex(5, 0, 5);  // also at (0, 3)
    QTest::mouseClick(grid, Qt::LeftButton, Qt::NoModifier, grid->CellRect(chosen).center());
    EXPECT_EQ(form.Client->Highlight(), chosen);
    EXPECT_EQ(grid->Highlight(), chosen);
    QImage shot = Shot(form);
    int highlighted = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const int index = PatternIndex(x, y, 5);
            const QRgb want = index == chosen ? PaletteColour(index) : DimmedColour(PaletteColour(index));
            ASSERT_EQ(Shown(form, shot, form.Client->CanvasPointOf(0, x, y)), Rgb(want)) << x << ", " << y;
            highlighted += index == chosen;
        }
    // Makes sure that more than one texel was lit. Index 20 occurs exactly twice here, at (5, 0)
    // and (0, 3), so lighting only a single place would fail.
    EXPECT_GT(highlighted, 1);
    QTest::mouseClick(grid, Qt::LeftButton, Qt::NoModifier, grid->CellRect(chosen).center());
    EXPECT_EQ(form.Client->Highlight(), -1);
    shot = Shot(form);
    EXPECT_EQ(Shown(form, shot, form.Client->CanvasPointOf(0, 0, 0)), Rgb(PaletteColour(PatternIndex(0, 0, 5))));

    // The cell of the index under the mouse is outlined.
    MoveMouse(form, form.Client->CanvasPointOf(0, 3, 2));
    EXPECT_EQ(grid->Hovered(), PatternIndex(3, 2, 5));
    const QImage outlined = grid->grab().toImage();
    const QRect cell = grid->CellRect(grid->Hovered());
    // One pixel in from the cell's corner lies on the outline, while the centre keeps the entry's
    // own colour.
    EXPECT_EQ(Rgb(outlined.pixel(cell.topLeft() + QPoint(1, 1))), Rgb(grid->palette().color(QPalette::Highlight).rgb()));
    EXPECT_EQ(Rgb(outlined.pixel(cell.center())), Rgb(PaletteColour(grid->Hovered())));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(form.Client->Canvas(), &leave);
    EXPECT_EQ(grid->Hovered(), -1);
}

TEST_F(Viewer, StatusBarTellsThePixelUnderTheMouse)
{
    const std::string wal = Write("skin.wal", WalFile(32, 32, 6));
    TForm1 form({Q(wal)});
    Show(form);
    struct Case {
        int zoom;
        QPoint texel;
        QPoint within;  // screen pixels into the texel
    };
    // The offsets test points inside a texel and not only its corner: (15, 15) at 16 times is the
    // last pixel that still belongs to it. For texel (5, 9) the index is 15 + 45 + 6 = 66, and the
    // label reads "5, 9  index 66  #42c6bd".
    const Case cases[] = {{1, {0, 0}, {0, 0}}, {1, {31, 17}, {0, 0}}, {4, {5, 9}, {3, 2}}, {16, {7, 3}, {15, 15}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zoom);
        form.Client->SetZoom(c.zoom);
        QTest::qWait(10);
        MoveMouse(form, form.Client->CanvasPointOf(0, c.texel.x(), c.texel.y()) + c.within);
        const int index = PatternIndex(c.texel.x(), c.texel.y(), 6);
        const QRgb colour = PaletteColour(index);
        EXPECT_EQ(form.PixelLabel->text(), QStringLiteral("%1, %2  index %3  #%4")
                                               .arg(c.texel.x())
                                               .arg(c.texel.y())
                                               .arg(index)
                                               .arg(Rgb(colour), 6, 16, QLatin1Char('0')));
    }
    // Off the picture: nothing.
    form.Client->SetZoom(1);
    // The last round left text in the label, so the empty string shows that it was cleared. At
    // actual size the picture ends at 32, well short of 100.
    MoveMouse(form, QPoint(100, 100));
    EXPECT_EQ(form.PixelLabel->text(), "");
}

TEST_F(Viewer, DropsOpenTexturesAndImportPictures)
{
    const std::string wal = Write("dropped.wal", WalFile(8, 4, 7));
    const std::string bmp = Write("picture.bmp", Bmp8(16, 8));
    const std::string wide = Write("wide.bmp", Bmp8(100, 64));
    const std::string shortWal = Write("short.wal", std::vector<uint8_t>(100, 0));
    const std::string text = Write("notes.txt", {'h', 'i'});
    const std::string jpeg = Write("photo.JPG", MakeJpeg(RgbJpeg(32, 16, [](int x, int) { return uint32_t(x * 8); })));
    const std::string tga = Write("skin.tga", MakeTga(TrueColorTga(4, 8, 24, false, [](int, int y) { return uint32_t(y); })));
    std::vector<uint8_t> cut = MakeTga(TrueColorTga(4, 8, 24, false, [](int, int) { return 0u; }));
    // A single byte less than the header promises is enough for the file to count as cut short.
    cut.pop_back();
    const std::string shortTga = Write("short.tga", cut);
    struct Case {
        const char* name;
        QList<QUrl> urls;
        QStringList messages;
        int width;        // of the picture afterwards
        QString name_;    // in the status bar
    };
    const Case cases[] = {
        {"a WAL opens", {QUrl::fromLocalFile(Q(wal))}, {}, 8, "dropped.wal"},
        {"a BMP is imported", {QUrl::fromLocalFile(Q(bmp))}, {}, 16, "picture.bmp"},
        {"a picture of the wrong size", {QUrl::fromLocalFile(Q(wide))}, {"Error: Width and height must be a power of 2 and <= 256"}, 0, ""},
        {"a WAL too short", {QUrl::fromLocalFile(Q(shortWal))}, {Standard("Read beyond end of file")}, 8, "dropped.wal"},
        {"any other file is imported", {QUrl::fromLocalFile(Q(text))}, {Standard("Not a BMP file")}, 8, "dropped.wal"},
        {"a JPEG is imported", {QUrl::fromLocalFile(Q(jpeg))}, {}, 32, "photo.JPG"},
        {"a TGA is imported", {QUrl::fromLocalFile(Q(tga))}, {}, 4, "skin.tga"},
        {"a TGA cut short", {QUrl::fromLocalFile(Q(shortTga))}, {Standard("Read beyond end of file")}, 8, "dropped.wal"},
        {"the first local file of several", {QUrl("https://example.com/x.wal"), QUrl::fromLocalFile(Q(wal))}, {}, 8, "dropped.wal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TForm1 form({});
        // The rows that expect a message and width 8 first open the good WAL. They show that a
        // failed drop leaves the texture and its name as they were. The picture of the wrong size
        // starts from an empty window, which stays empty.
        if (c.width == 8 && !c.messages.isEmpty())
            Drop(form, {QUrl::fromLocalFile(Q(wal))});
        messages.clear();
        Drop(form, c.urls);
        EXPECT_EQ(messages, c.messages);
        EXPECT_EQ(form.Picture.Width, c.width);
        EXPECT_EQ(form.NameLabel->text(), c.name_);
    }
    // The same picture as Import... gives.
    TForm1 dropped({});
    Drop(dropped, {QUrl::fromLocalFile(Q(bmp))});
    TForm1 imported({});
    Answer(imported, {Q(bmp)});
    imported.Import1Click();
    EXPECT_EQ(dropped.Picture.Pixels, imported.Picture.Pixels);
    // A drag of nothing local is refused.
    QMimeData remote;
    remote.setUrls({QUrl("https://example.com/x.wal")});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &remote, Qt::LeftButton, Qt::NoModifier);
    // Cleared beforehand, so that only the form's own handling could set the event to accepted.
    enter.setAccepted(false);
    QApplication::sendEvent(&dropped, &enter);
    EXPECT_FALSE(enter.isAccepted());
}

TEST_F(Viewer, RecentFilesAndViewChoicesOutliveTheWindow)
{
    std::vector<std::string> files;
    // Each file has its own seed, so its texels tell later which one was really opened.
    for (int i = 0; i < 10; ++i)
        files.push_back(Write("t" + std::to_string(i) + ".wal", WalFile(4, 4, i)));
    const std::string bmp = Write("picture.bmp", Bmp8(8, 8));
    {
        TForm1 form({});
        Show(form);
        for (const std::string& f : files)
            form.OpenWalFile(Q(f));
        form.OpenWalFile(Q(files[3]));  // again: moves to the top
        Answer(form, {Q(bmp)});
        form.Import1Click();
        form.Client->SetZoom(4);
        form.resize(500, 420);
        form.Palette1->trigger();
        QTest::qWait(20);
        form.close();
    }
    // Newest first, and no more than eight. Eleven different files were opened; the second opening
    // of t3 moved it up without a second entry, and t0 to t2 dropped off the end.
    QStringList expected = {Q(bmp), Q(files[3]), Q(files[9]), Q(files[8]), Q(files[7]), Q(files[6]), Q(files[5]), Q(files[4])};
    EXPECT_EQ(RecentFiles(), expected);

    TForm1 again({});
    Show(again);
    EXPECT_EQ(again.Client->Zoom(), 4);
    EXPECT_TRUE(again.PaletteDock->isVisible());
    EXPECT_EQ(again.size(), QSize(500, 420));
    emit again.File1->aboutToShow();
    QStringList shown;
    for (QAction* a : again.Openrecent1->actions())
        shown << a->toolTip();
    // The menu text holds only a number and the file name, so the full paths are compared through
    // the tool tips.
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(again.Openrecent1->actions().at(1)->text(), "&2 t3.wal");
    again.Openrecent1->actions().at(1)->trigger();
    EXPECT_EQ(again.CurrentFile(), Q(files[3]));
    // Texel (1, 0) is 3 plus the seed, so 6 here. This checks the contents of t3 and not just its
    // name.
    EXPECT_EQ(again.Picture.Pixels[1], PatternIndex(1, 0, 3));
    // A recent picture is imported; one that has gone is reported and leaves the list.
    again.OpenRecentFile(Q(bmp));
    EXPECT_EQ(again.Picture.Width, 8);
    fs::remove(files[9]);
    messages.clear();
    again.OpenRecentFile(Q(files[9]));
    EXPECT_EQ(messages, QStringList({Standard("File not found")}));
    EXPECT_FALSE(RecentFiles().contains(Q(files[9])));
    // Only qorwal's own choices are in its file.
    const QString ini = QString::fromUtf8(ReadBytes(QorwalPreferencesPath().toStdString()));
    EXPECT_TRUE(ini.contains("Zoom=4")) << ini.toStdString();
    EXPECT_FALSE(ini.contains("meshscope"));

    // Actual size again: the next window is as it always was.
    again.Actualsize1->trigger();
    again.close();
    TForm1 third({});
    EXPECT_TRUE(third.Client->IsActualSize());
    EXPECT_EQ(third.Client->size(), QSize(256, 256));
}

TEST_F(Viewer, NextAndPreviousTextureInTheFolderInNameOrder)
{
    // The first letter is also the seed, so texel (0, 0) tells the files apart. The names b.wal
    // and B.wal are two files only where the file system distinguishes case.
    for (const char* name : {"b.wal", "a.wal", "B.wal", "d.wal", "c.txt", "e.WAL"})
        Write(std::string("folder/") + name, WalFile(4, 4, name[0]));
    fs::create_directories(dir + "/folder/f.wal");  // a folder is no texture
    TForm1 form({Q(dir + "/folder/b.wal")});
    Show(form);
    EXPECT_EQ(form.Nexttexture1->shortcuts(), QList<QKeySequence>({QKeySequence(Qt::Key_Right), QKeySequence(Qt::Key_Space)}));
    EXPECT_EQ(form.Previoustexture1->shortcuts(),
              QList<QKeySequence>({QKeySequence(Qt::Key_Left), QKeySequence(Qt::Key_Backspace)}));
    struct Step {
        int direction;
        const char* shown;
    };
    // The order is B, a, b, d, with capitals first. At either end the texture stays and does not
    // wrap round. After d.wal come only e.WAL, whose suffix in capitals does not count, and the
    // folder f.wal.
    const Step steps[] = {{1, "d.wal"}, {1, "d.wal"}, {-1, "b.wal"}, {-1, "a.wal"}, {-1, "B.wal"}, {-1, "B.wal"}, {1, "a.wal"}};
    for (const Step& s : steps) {
        (s.direction > 0 ? form.Nexttexture1 : form.Previoustexture1)->trigger();
        EXPECT_EQ(form.NameLabel->text(), s.shown);
    }
    EXPECT_EQ(form.Picture.Pixels[0], PatternIndex(0, 0, 'a'));
    // From an imported picture: the WAL after its name.
    const std::string bmp = Write("folder/c.bmp", Bmp8(4, 4));
    // c.bmp is not itself among the textures, so its name only marks a place in the order: the
    // next WAL after "c.bmp" is d.wal.
    form.ImportPictureFile(Q(bmp));
    form.Nexttexture1->trigger();
    EXPECT_EQ(form.NameLabel->text(), "d.wal");
    EXPECT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();
}

TEST_F(Viewer, ExportOfMipLevelsWritesAllOrNone)
{
    const std::string wal = Write("skin.wal", WalFile(16, 8, 9));
    TForm1 form({});
    Answer(form, {Q(dir + "/out/skin.png")});
    // An answer is ready, yet the only result must be the message, as there is no texture to
    // export.
    form.Exportmiplevels1Click();
    EXPECT_EQ(messages, QStringList({"Error: Open an image first."}));
    messages.clear();
    fs::create_directories(dir + "/out");
    form.OpenWalFile(Q(wal));
    Answer(form, {Q(dir + "/out/skin.png")});
    form.Exportmiplevels1Click();
    EXPECT_TRUE(messages.isEmpty());
    // 16 x 8, 8 x 4, 4 x 2; the levels of 2 x 1 and below hold no picture.
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        TFast256 level;
        // The level number goes in before the suffix, so skin.png becomes skin_mip0.png and so on.
        // Texel (1, 0) is then 12, 29 and 46 for the three levels, which shows that each file
        // holds its own level and kept its indexes.
        level.LoadPicture(dir + "/out/skin_mip" + std::to_string(k) + ".png");
        ASSERT_EQ(level.Width, 16 >> k);
        EXPECT_EQ(level.Pixels[1], PatternIndex(1, 0, 9 + 17 * k));
        EXPECT_EQ(level.Palette[200].r, qRed(PaletteColour(200)));
    }
    EXPECT_FALSE(fs::exists(dir + "/out/skin_mip3.png"));

    // One level that cannot be written: none is.
    fs::create_directories(dir + "/again/skin_mip1.png/x");
    Answer(form, {Q(dir + "/again/skin.png")});
    form.Exportmiplevels1Click();
    ASSERT_EQ(messages.size(), 1);
    // Only the title is compared, as the rest of the text depends on the error that the system
    // reports.
    EXPECT_TRUE(messages[0].startsWith(Standard(""))) << messages[0].toStdString();
    EXPECT_FALSE(fs::exists(dir + "/again/skin_mip0.png"));
    EXPECT_FALSE(fs::exists(dir + "/again/skin_mip2.png"));
}

} // namespace
