// The first look of `make run` under a window manager (openbox) on a
// 1280 x 1024 screen: the demo's settings (makedemo --config) and its main
// window place (--geometry as the run target gives it) put the frame list,
// the skin list and the message log in a column beside the view, none
// covering another or the view, all on the screen, each wide enough for its
// title and its lines.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QtTest>
#include <cstdlib>
#include <memory>

#include "tests/support/testsupport.h"
#include "tools/demo.h"
#include "meshscope/gamedata/skinu.h"
#include "meshscope/shell/commandline.h"
#include "meshscope/shell/frameu.h"
#include "meshscope/shell/mesu.h"
#include "meshscope/shell/modelu.h"
#include "meshscope/shell/startup.h"
#include "meshscope/shell/windows.h"
#include "meshscope/view/viewu.h"

namespace {

QString Describe(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

class DemoPlacesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    void theToolWindowsStandBesideTheViewOnTheScreen()
    {
        QCOMPARE(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 1280, 1024));
        const char* config = std::getenv("XDG_CONFIG_HOME");
        QVERIFY(config);
        const std::string data = ScratchDir("demo") + "/data";
        const ProcessResult made = RunProgram({QOR_BINARY_DIR "/tools/makedemo", data, "--config", config});
        QVERIFY2(made.status == 0, made.err.c_str());

        // The run target's command line: meshscope --geometry $(makedemo --geometry).
        const ProcessResult geometryText = RunProgram({QOR_BINARY_DIR "/tools/makedemo", "--geometry"});
        QCOMPARE(QString::fromStdString(geometryText.out).trimmed(), QString::fromLatin1(kDemoMainGeometry));
        const ParsedCommandLine line = ParseViewerCommandLine({"--geometry", kDemoMainGeometry});
        QVERIFY(line.Ok() && line.options.geometry);

        auto main = std::make_unique<TMainForm>();
        ShowMainWindow(*main, line.options.geometry);
        QVERIFY(QTest::qWaitForWindowExposed(main.get()));
        main->OpenCommandLineModel(QString::fromStdString(data + "/demo.mvm"));

        struct Tool {
            QWidget* window;
            QString title;
        };
        const Tool tools[] = {
            {Windows().frameForm, QStringLiteral("Frame List")},
            {Windows().skinForm, QStringLiteral("Skin List")},
            {Windows().messageForm, QStringLiteral("Messages")},
        };
        // Framed, and the main window's frame at the screen's corner (its title on the screen).
        QTRY_VERIFY_WITH_TIMEOUT(main->frameGeometry() != main->geometry(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(main->frameGeometry().topLeft(), QPoint(0, 0), 5000);
        for (const Tool& tool : tools) {
            QVERIFY2(tool.window->isVisible(), qPrintable(tool.title));
            QCOMPARE(tool.window->windowTitle(), tool.title);
            QTRY_VERIFY_WITH_TIMEOUT(tool.window->frameGeometry() != tool.window->geometry(), 5000);
        }
        QTest::qWait(200);  // the sizes the settings give, less the frames, settle

        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QWidget* view = Windows().viewForm;
        const QRect viewRect(view->mapToGlobal(QPoint(0, 0)), view->size());
        QVERIFY2(viewRect.width() >= 800 && viewRect.height() >= 900, qPrintable(Describe(viewRect)));
        QVERIFY2(screen.contains(main->frameGeometry()), qPrintable(Describe(main->frameGeometry())));
        for (size_t i = 0; i < std::size(tools); ++i) {
            const QRect outer = tools[i].window->frameGeometry();
            const QString what = tools[i].title + QStringLiteral(" at ") + Describe(outer);
            QVERIFY2(screen.contains(outer), qPrintable(what + " is off the screen"));
            QVERIFY2(!outer.intersects(viewRect), qPrintable(what + " covers the view at " + Describe(viewRect)));
            QVERIFY2(!outer.intersects(main->frameGeometry()),
                     qPrintable(what + " covers the main window at " + Describe(main->frameGeometry())));
            for (size_t j = i + 1; j < std::size(tools); ++j)
                QVERIFY2(!outer.intersects(tools[j].window->frameGeometry()),
                         qPrintable(what + " covers " + tools[j].title));
            // The title bar holds the title in the window manager's bold
            // font between an icon on the left and three buttons on the
            // right, each about a title bar high.
            QFont bold = QApplication::font();
            bold.setBold(true);
            const int decorations = 4 * (outer.height() - tools[i].window->height()) + 40;
            const int needed = QFontMetrics(bold).horizontalAdvance(tools[i].title) + decorations;
            QVERIFY2(outer.width() >= needed,
                     qPrintable(what + QStringLiteral(": too narrow for its title (%1 needed)").arg(needed)));
        }

        // The contents: every frame's line without a scroll bar, the chooser
        // and the speed label whole, the skin list's buttons inside it.
        TFrameForm* frames = Windows().frameForm;
        QTRY_COMPARE(frames->ListBox1->count(), 12);
        QVERIFY(!frames->ListBox1->verticalScrollBar()->isVisible());
        QVERIFY(!frames->ListBox1->horizontalScrollBar()->isVisible());
        QVERIFY(frames->SpeedLabel->width() >= frames->SpeedLabel->sizeHint().width());
        QVERIFY(frames->SequenceBox->width() >= frames->SequenceBox->sizeHint().width());
        TSkinForm* skins = Windows().skinForm;
        for (QPushButton* button : skins->findChildren<QPushButton*>()) {
            const QRect inside(button->mapTo(skins, QPoint(0, 0)), button->size());
            QVERIFY2(skins->rect().contains(inside), qPrintable(button->text()));
        }

        QVERIFY(main->close());
    }
};

QTEST_MAIN(DemoPlacesTest)
#include "demoplaces_wmtest.moc"
