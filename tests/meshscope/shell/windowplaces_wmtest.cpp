// The tool windows under a real window manager (openbox), which frames,
// places and stacks them: their places and sizes in the settings file come
// back unchanged session after session, and the frame list and the message
// log stay above the maximized main window.
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QtTest>
#include <filesystem>
#include <memory>

#include "platform/transient.h"
#include "platform/windowsystem.h"
#include "tests/support/testsupport.h"
#include "meshscope/gamedata/skinu.h"
#include "meshscope/shell/frameu.h"
#include "meshscope/shell/mesu.h"
#include "meshscope/shell/modelu.h"
#include "meshscope/shell/settings.h"
#include "meshscope/shell/windows.h"

namespace {

namespace fs = std::filesystem;

struct Tool {
    const char* section;
    QWidget* (*window)();
    QRect place;  // outer bounds in the settings file
};

QWidget* FrameList() { return Windows().frameForm; }
QWidget* SkinList() { return Windows().skinForm; }
QWidget* MessageLog() { return Windows().messageForm; }

const Tool kTools[] = {
    {"FrameForm", FrameList, {10, 100, 170, 270}},
    {"SkinForm", SkinList, {300, 300, 270, 145}},
    {"Messageform", MessageLog, {0, 420, 420, 260}},
};

std::string SettingsText(bool frameListVisible)
{
    std::string text = "[Misc]\nQorPath=/games/data\n";
    for (const Tool& tool : kTools) {
        const bool visible = std::string(tool.section) != "FrameForm" || frameListVisible;
        text += "\n[" + std::string(tool.section) + "]\nLeft=" + std::to_string(tool.place.x()) +
                "\nTop=" + std::to_string(tool.place.y()) + "\nwidth=" + std::to_string(tool.place.width()) +
                "\nheight=" + std::to_string(tool.place.height()) + "\nVisible=" + (visible ? "1" : "0") + "\n";
    }
    return text;
}

// The colour on screen at the middle of a window's client area.
QColor OnScreenAt(QWidget* window)
{
    const QPoint at = window->mapToGlobal(window->rect().center());
    return QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), 1, 1).toImage().pixelColor(0, 0);
}

} // namespace

class WindowPlacesTest : public QObject {
    Q_OBJECT

private:
    // Starts a session, waits until the window manager has framed and placed
    // every shown tool window.
    std::unique_ptr<TMainForm> Start()
    {
        auto main = std::make_unique<TMainForm>();
        main->showMaximized();
        if (!QTest::qWaitForWindowExposed(main.get()))
            return nullptr;
        // A frame around the main window says that a window manager runs.
        if (!QTest::qWaitFor([&] { return main->frameGeometry() != main->geometry(); }, 5000))
            return nullptr;
        for (const Tool& tool : kTools) {
            QWidget* w = tool.window();
            if (w->isVisible() &&
                !QTest::qWaitFor([&] { return w->frameGeometry() == tool.place && w->geometry() != tool.place; }, 5000)) {
                qWarning("%s: outer %d,%d %dx%d, inner %d,%d %dx%d", tool.section, w->frameGeometry().x(),
                         w->frameGeometry().y(), w->frameGeometry().width(), w->frameGeometry().height(),
                         w->geometry().x(), w->geometry().y(), w->geometry().width(), w->geometry().height());
                return nullptr;
            }
        }
        return main;
    }

private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    void threeSessionsLeaveThePlacesAsTheyWere()
    {
        const std::string settings = SettingsFilePath();
        WriteText(settings, SettingsText(true));
        for (int session = 1; session <= 3; ++session) {
            auto main = Start();
            QVERIFY2(main, qPrintable(QStringLiteral("session %1: the windows were not framed in place").arg(session)));
            QVERIFY(main->close());
            QCOMPARE(ReadText(settings), SettingsText(true));
        }
    }

    void aToolWindowShownLaterGetsItsSizeToo()
    {
        const std::string settings = SettingsFilePath();
        WriteText(settings, SettingsText(false));
        auto main = Start();
        QVERIFY(main);
        QVERIFY(!FrameList()->isVisible());
        main->Frames1->trigger();
        QTRY_VERIFY(FrameList()->frameGeometry() != FrameList()->geometry());  // framed
        QTRY_COMPARE(FrameList()->frameGeometry(), kTools[0].place);
        QVERIFY(main->close());
        QCOMPARE(ReadText(settings), SettingsText(true));
    }

    void theFrameListAndTheLogStayAboveTheMainWindow()
    {
        WriteText(SettingsFilePath(), SettingsText(true));
        auto main = Start();
        QVERIFY(main);
        // Transient for the main window, not above every program; the skin
        // list keeps its stay-on-top flag.
        for (QWidget* w : {FrameList(), MessageLog()}) {
            QCOMPARE(w->windowHandle()->transientParent(), main->windowHandle());
            QVERIFY(!(w->windowFlags() & Qt::WindowStaysOnTopHint));
        }
        QVERIFY(SkinList()->windowFlags() & Qt::WindowStaysOnTopHint);
        // On X11 the transient hint was written again once the main window was up.
        QVERIFY(OnX11());
        QTRY_VERIFY(TransientForWrites() >= 2);

        // Empty lists are white; the view behind them is the grey background.
        for (int round = 0; round < 2; ++round) {
            for (QWidget* w : {FrameList(), MessageLog(), SkinList()})
                QTRY_COMPARE(OnScreenAt(w), QColor(Qt::white));
            // The user brings the main window to the front.
            main->raise();
            main->activateWindow();
            QTest::qWait(300);
        }
    }
};

QTEST_MAIN(WindowPlacesTest)
#include "windowplaces_wmtest.moc"
