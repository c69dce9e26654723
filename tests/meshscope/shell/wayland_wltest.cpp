// The viewer as a native Wayland client (under a headless Weston of its own):
// the first frame the compositor shows already holds the menus and the model,
// Save picture... gives the model, the tool windows are children of the main
// window, the X11-only call is never made, and the stored positions of the
// tool windows (which a Wayland client can neither set nor learn) come out
// of a session byte for byte as they went in.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMenuBar>
#include <QProcess>
#include <QScreen>
#include <QWindow>
#include <QtTest>
#include <filesystem>
#include <memory>

#include "platform/transient.h"
#include "platform/windowsystem.h"
#include "tests/support/modelpixels.h"
#include "tests/support/mvmbuilder.h"
#include "tests/support/testsupport.h"
#include "meshscope/gamedata/skinu.h"
#include "meshscope/shell/frameu.h"
#include "meshscope/shell/mesu.h"
#include "meshscope/shell/modelu.h"
#include "meshscope/shell/settings.h"
#include "meshscope/shell/windows.h"
#include "meshscope/view/viewu.h"

namespace {

namespace fs = std::filesystem;

// One large triangle facing the front camera, drawn white (its skin is missing).
void WriteTriangleModel(const std::string& path)
{
    MvmBuilder b;
    b.Version(2).Skin("models/test/missing.wal");
    b.Frame("one", {1, 1, 1}, {0, -40, -40}, {{0, 0, 0, 0}, {0, 80, 0, 0}, {0, 40, 80, 0}});
    b.Strip(0, {{0, 0.f, 0.f}, {1, 1.f, 0.f}, {2, 0.f, 1.f}});
    b.Strip(0, {{0, 0.f, 0.f}, {2, 0.f, 1.f}, {1, 1.f, 0.f}});
    b.End();
    b.WriteTo(path);
}

// Positions in the forms the file may hold them (hexadecimal, "$", a sign,
// leading zeros), which a rewrite from numbers would change.
std::string SettingsText(const std::string& dataDir, bool toolsVisible)
{
    const char* visible = toolsVisible ? "1" : "0";
    return "[Misc]\nQorPath=" + dataDir + "\n\n[FrameForm]\nLeft=0x10\nTop=$20\nwidth=170\nheight=270\nVisible=" +
           visible + "\n\n[SkinForm]\nLeft=-7\nTop=0x12C\nwidth=270\nheight=145\nVisible=" + visible +
           "\n\n[Messageform]\nLeft=+12\nTop=0420\nwidth=420\nheight=260\nVisible=" + visible + "\n";
}

// The lines of `text` that hold a Left or Top key.
QStringList PositionLines(const std::string& text)
{
    QStringList lines;
    for (const QString& line : QString::fromStdString(text).split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("Left=")) || line.startsWith(QLatin1String("Top=")))
            lines << line;
    return lines;
}

// What the compositor shows now, through its screenshot protocol.
QImage Screenshot(const QString& folder)
{
    QDir dir(folder);
    for (const QString& old : dir.entryList({QStringLiteral("*.png")}, QDir::Files))
        dir.remove(old);
    QProcess shooter;
    shooter.setWorkingDirectory(folder);
    shooter.start(QStringLiteral("weston-screenshooter"), {});
    if (!shooter.waitForFinished(10000) || shooter.exitCode() != 0)
        return {};
    const QStringList shots = dir.entryList({QStringLiteral("*.png")}, QDir::Files);
    return shots.isEmpty() ? QImage() : QImage(dir.filePath(shots.first()));
}

bool Near(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 24;
}

} // namespace

class WaylandTest : public QObject {
    Q_OBJECT

private:
    std::string data_;
    std::string model_;

    std::unique_ptr<TMainForm> Start()
    {
        auto main = std::make_unique<TMainForm>();
        main->showMaximized();
        main->OpenCommandLineModel(QString::fromStdString(model_));
        main->Front1->trigger();
        if (!QTest::qWaitForWindowExposed(main.get()))
            return nullptr;
        return main;
    }

private slots:
    void initTestCase()
    {
        QApplication::setQuitOnLastWindowClosed(false);
        QVERIFY2(QGuiApplication::platformName().startsWith(QLatin1String("wayland")),
                 qPrintable(QGuiApplication::platformName()));
        QVERIFY(!OnX11());
        QVERIFY(!WindowsHavePlaces());
        data_ = ScratchDir("wayland_data");
        model_ = data_ + "/triangle.mvm";
        WriteTriangleModel(model_);
    }

    void theFirstFrameOnScreenShowsTheMenusAndTheModel()
    {
        WriteText(SettingsFilePath(), SettingsText(data_, false));
        auto main = Start();
        QVERIFY(main);
        // The compositor maximizes the window: it then spans the screen's width.
        const QSize screen = main->screen()->size();
        QTRY_COMPARE(main->frameGeometry().width(), screen.width());
        // No input reaches the window: what is on screen now stays.
        QTest::qWait(1000);
        const QImage shot = Screenshot(QString::fromStdString(ScratchDir("wayland_shots")));
        QVERIFY2(!shot.isNull(), "weston-screenshooter gave no picture");
        QCOMPARE(shot.size(), screen);

        // A maximized window lies below the compositor's panel, down to the
        // screen's bottom edge; the decorations are drawn by the window.
        const QMargins frame = main->windowHandle()->frameMargins();
        const QPoint origin(frame.left(), screen.height() - main->frameGeometry().height() + frame.top());
        auto onScreen = [&](QWidget* widget, QPoint at) { return shot.pixelColor(origin + widget->mapTo(main.get(), at)); };

        TViewGLWidget* gl = Windows().viewForm->GLView;
        const QPoint middle = gl->rect().center();
        const QColor model = gl->grabFramebuffer().pixelColor(middle);
        QVERIFY2(model.red() > 200 && model.green() > 200 && model.blue() > 200, qPrintable(model.name()));
        QVERIFY2(Near(onScreen(gl, middle), model), qPrintable(onScreen(gl, middle).name()));
        // The menu bar's own look, on its empty right end.
        QMenuBar* menu = main->menuBar();
        const QPoint empty(menu->width() - 8, menu->height() / 2);
        const QColor bar = menu->grab().toImage().pixelColor(empty);
        QVERIFY2(Near(onScreen(menu, empty), bar),
                 qPrintable(onScreen(menu, empty).name() + QStringLiteral(" for ") + bar.name()));
        main->Exit1Click();
    }

    void savePictureGivesTheModel()
    {
        WriteText(SettingsFilePath(), SettingsText(data_, false));
        auto main = Start();
        QVERIFY(main);
        QTRY_VERIFY(main->isMaximized());
        const QString path = QString::fromStdString(ScratchDir("wayland_picture") + "/view.png");
        SetSavePictureDialog([&](QWidget*, const QString&, const QString&) { return path; });
        main->SavePicture1->trigger();
        SetSavePictureDialog({});
        const QImage picture(path);
        QVERIFY(!picture.isNull());
        QCOMPARE(picture.size(), Windows().viewForm->GLView->size() * Windows().viewForm->GLView->devicePixelRatio());
        const Spread spread = ModelPixels(picture);
        QVERIFY2(spread.count > picture.width() * picture.height() / 20, qPrintable(QString::number(spread.count)));
        QVERIFY(std::abs(spread.cx - picture.width() / 2.0) < picture.width() / 8.0);
        main->Exit1Click();
    }

    void toolWindowsAreChildrenAndTheirPositionsAreKept()
    {
        const std::string settings = SettingsFilePath();
        const std::string before = SettingsText(data_, true);
        WriteText(settings, before);
        const int writes = TransientForWrites();
        auto main = Start();
        QVERIFY(main);
        const ViewerWindows& w = Windows();
        for (QWidget* tool : {static_cast<QWidget*>(w.frameForm), static_cast<QWidget*>(w.skinForm),
                              static_cast<QWidget*>(w.messageForm)}) {
            QTRY_VERIFY2(tool->isVisible(), qPrintable(tool->objectName()));
            QVERIFY(QTest::qWaitForWindowExposed(tool));
            QCOMPARE(tool->windowHandle()->transientParent(), main->windowHandle());
            // Only X11 has a property to renew.
            QVERIFY(!RenewTransientFor(tool));
        }
        QCOMPARE(TransientForWrites(), writes);

        // The compositor knows them as the main window's children, so it
        // keeps them above it: on screen they cover parts of it.
        QTRY_COMPARE(main->frameGeometry().width(), main->screen()->size().width());
        QTest::qWait(500);
        const QImage shot = Screenshot(QString::fromStdString(ScratchDir("wayland_tool_shots")));
        QVERIFY2(!shot.isNull(), "weston-screenshooter gave no picture");
        const QMargins frame = main->windowHandle()->frameMargins();
        const QPoint origin(frame.left(), shot.height() - main->frameGeometry().height() + frame.top());
        const QImage own = main->grab().toImage();
        int covered = 0;
        for (int y = 0; y < own.height(); y += 2)
            for (int x = 0; x < own.width(); x += 2)
                covered += !Near(own.pixelColor(x, y), shot.pixelColor(origin + QPoint(x, y)));
        // Each sample stands for 4 pixels; the smallest tool window is well
        // over 100 x 100.
        QVERIFY2(covered * 4 > 100 * 100, qPrintable(QString::number(covered * 4)));

        // Hidden and shown again from the View menu: still a child.
        main->Frames1->trigger();
        QTRY_VERIFY(!w.frameForm->isVisible());
        main->Frames1->trigger();
        QTRY_VERIFY(w.frameForm->isVisible());
        QCOMPARE(w.frameForm->windowHandle()->transientParent(), main->windowHandle());

        // The log closed: its visibility is stored, every position as it was.
        main->Messages1->trigger();
        QTRY_VERIFY(!w.messageForm->isVisible());
        QVERIFY(main->close());
        const std::string after = ReadText(settings);
        QCOMPARE(PositionLines(after), PositionLines(before));
        QVERIFY2(after.find("[Messageform]\nLeft=+12\nTop=0420\nwidth=420\nheight=260\nVisible=0\n") != std::string::npos,
                 after.c_str());
        QCOMPARE(TransientForWrites(), writes);
    }
};

QTEST_MAIN(WaylandTest)
#include "wayland_wltest.moc"
