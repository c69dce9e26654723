// The viewer's main window, message log and frame list as a user meets them:
// menus, caption, the open sequence, presets, animation, closing, and the
// picture the 3D view shows.
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QTimer>
#include <QtTest>
#include <filesystem>
#include <memory>
#include <sys/stat.h>

#include "platform/errorbox.h"
#include "tests/support/mvmbuilder.h"
#include "tests/support/qtlists.h"
#include "tests/support/testsupport.h"
#include "tests/support/viewerstart.h"
#include "meshscope/gamedata/optu.h"
#include "meshscope/gamedata/skinu.h"
#include "platform/logmessage.h"
#include "mvm/models.h"
#include "meshscope/model/viewerstate.h"
#include "meshscope/shell/aboutu.h"
#include "meshscope/shell/frameu.h"
#include "meshscope/shell/mesu.h"
#include "meshscope/shell/modelu.h"
#include "meshscope/shell/settings.h"
#include "meshscope/shell/windows.h"
#include "meshscope/view/skybox.h"
#include "meshscope/view/viewu.h"

namespace {

// One message box as the hook recorded it. Nothing appears on the screen, so a test never has to
// dismiss a box and can count them afterwards.
struct Box {
    QString title, text;
};

// Three frames of one large triangle facing +z (model y across, model z up):
// frame i is named names[i].
MvmBuilder TriangleModel(const std::vector<std::string>& names)
{
    MvmBuilder b;
    // The skin names a picture that is not in the data directory, so opening the model needs no
    // texture and an export has a missing skin to warn about.
    b.Version(2).Skin("models/test/missing.wal");
    // The frames share their shape and differ in name. Shifted by -40, the corners lie at
    // (-40,-40), (40,-40) and (0,40) across and up, so the origin falls inside the triangle and
    // the middle of the front view shows it.
    for (const auto& name : names)
        b.Frame(name, {1, 1, 1}, {0, -40, -40}, {{0, 0, 0, 0}, {0, 80, 0, 0}, {0, 40, 80, 0}});
    // Both windings, so one of them faces the camera whatever is culled.
    b.Strip(0, {{0, 0.f, 0.f}, {1, 1.f, 0.f}, {2, 0.f, 1.f}});
    b.Strip(0, {{0, 0.f, 0.f}, {2, 0.f, 1.f}, {1, 1.f, 0.f}});
    b.End();
    return b;
}

} // namespace

// Qt Test calls initTestCase once, then init and cleanup around each of the other slots. Each test
// gets a new main window, while the hooks and the data directory last for the whole run. Camera,
// frame and model are globals outside the window, so they have to be reset separately.
class MainFormTest : public QObject {
    Q_OBJECT

private:
    // Owned here so that cleanup can destroy the window before the next one is built.
    std::unique_ptr<TMainForm> main_;
    // The message boxes raised since init, oldest first. An empty list at the end of a step means
    // that no error was shown.
    std::vector<Box> boxes_;
    QStringList dialogAnswers_;   // what the next open dialogs return ("" = cancel)
    QStringList dialogStarts_;    // the file name each open dialog started with
    QStringList exportAnswers_;   // what the next export dialogs return ("" = cancel)
    QStringList exportStarts_;    // the path each export dialog suggested
    std::string dataDir_;

    // The tool windows are looked up anew at each call and not kept, because the main window is
    // rebuilt for each test and a stored pointer could outlive its window.
    TMessageform* Log() const { return Windows().messageForm; }
    TFrameForm* Frames() const { return Windows().frameForm; }
    TViewForm* View() const { return Windows().viewForm; }

    std::string ModelPath(const std::string& name) const { return dataDir_ + "/" + name; }

    // Opens a model the way the menu does: the answer is queued first, then the click handler asks
    // the dialog hook and receives it. Answers leave the queue from the front, so it should be
    // empty beforehand or an older path would be opened.
    void Open(const std::string& path)
    {
        dialogAnswers_ << QString::fromStdString(path);
        main_->OpenModel1Click();
    }

private slots:
    void initTestCase()
    {
        // Some tests close the main window. Without this, closing the last window would ask the
        // application to quit in the middle of the run.
        QApplication::setQuitOnLastWindowClosed(false);
        dataDir_ = ScratchDir("data");
        // The hook keeps a pointer to this object and stays installed for all the tests, which is
        // why init empties the list it fills.
        SetMessageHook([this](const QString& title, const QString& text) { boxes_.push_back({title, text}); });
        SetOpenModelDialog([this](QWidget*, const QString& start) {
            dialogStarts_ << start;
            // With no answer queued the dialog behaves as cancelled. A test that wants a cancel
            // just queues nothing, and an unexpected dialog cannot block the run.
            return dialogAnswers_.isEmpty() ? QString() : dialogAnswers_.takeFirst();
        });
        SetExportModelDialog([this](QWidget*, const QString& suggested) {
            exportStarts_ << suggested;
            return exportAnswers_.isEmpty() ? QString() : exportAnswers_.takeFirst();
        });
        // Written once and shared by the tests, which open this file but do not change it.
        TriangleModel({"stand1", "stand2", "stand3"}).WriteTo(ModelPath("three.mvm"));
    }

    void init()
    {
        // The settings are written before the window is built, so that it starts with dataDir_ as
        // its data directory. Doing this each time also restores the file after a test that
        // removed it.
        WriteViewerSettingsFor(dataDir_);
        boxes_.clear();
        dialogAnswers_.clear();
        dialogStarts_.clear();
        exportAnswers_.clear();
        exportStarts_.clear();
        // The globals outlive the previous window; without the reset a test would start with the
        // frame, camera or model the last one left.
        ResetViewerState();
        main_ = std::make_unique<TMainForm>();
        main_->showMaximized();
        // The tests read panel texts that painting fills in and send mouse events, so the window
        // must be on the screen first. If this fails, Qt Test skips the test itself.
        QVERIFY(QTest::qWaitForWindowExposed(main_.get()));
    }

    // Called after a failed test as well, so a failure does not leave its window standing beside
    // the next one.
    void cleanup() { main_.reset(); }

    void startsWithTheMenuAndWindowsInPlace()
    {
        QCOMPARE(main_->windowTitle(), QStringLiteral("Qorvane model viewer"));
        QVERIFY(main_->isMaximized());
        // The window is maximized, so this is the place and size it would return to.
        QCOMPARE(main_->normalGeometry(), QRect(273, 210, 696, 480));

        QStringList menus;
        QList<QStringList> items;
        // Collects each menu's entries in order, with "-" for a separator, so the comparison below
        // covers the grouping as well as the texts.
        for (QAction* m : main_->menuBar()->actions()) {
            menus << m->text();
            QStringList texts;
            for (QAction* a : m->menu()->actions())
                texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
            items << texts;
        }
        QCOMPARE(menus, (QStringList{"File", "View", "Options", "Help"}));
        QCOMPARE(items[0], (QStringList{"Open model...", "Open recent", "Reload", "Browse packages...", "Export model...",
                                        "Save model as...", "Save picture...", "Copy picture", "-", "Properties...", "-",
                                        "Exit"}));
        // There is nothing to export before a model is opened;
        // exportWritesTheModelOnShowAndLogsEachFile sees the item enabled and disabled again.
        QVERIFY(!main_->ExportModel1->isEnabled());
        QCOMPARE(main_->Reload1->shortcut(), QKeySequence(Qt::Key_F5));
        QCOMPARE(items[1], (QStringList{"Messages", "Skins", "Frames", "Skin wireframe", "-", "Show", "Reload on change",
                                        "-", "Front", "Side", "3D", "Weapon", "Fit model"}));
        QStringList aids;
        for (QAction* a : main_->Show1->actions())
            aids << a->text();
        QCOMPARE(aids, (QStringList{"Wireframe", "Normals", "Bounding box", "Origin and axes", "Floor grid"}));
        QCOMPARE(items[2], (QStringList{"Animate", "Smooth animation", "Fit new models", "-", "Skybox", "-", "More..."}));
        QCOMPARE(items[3], (QStringList{"About"}));

        // The order is part of the check: skyItemsLoadTheirSkyAndTakeTheTick picks its items by
        // position, "none" at 0 and "e1m1" at 2.
        QStringList skies;
        for (QAction* a : main_->Skybox1->actions())
            skies << a->text();
        QCOMPARE(skies, (QStringList{"none", "black", "e1m1", "e2m1", "e2m2", "e2m3", "e2m4", "e3m1", "e3m2", "e3m4",
                                     "e3m5", "e3m6", "e3mtn", "e3mtn2a", "e3mtn5", "e4m1", "e4m2", "e4m3", "e4m5",
                                     "e4m6", "warp"}));
        QCOMPARE(main_->SkyboxGroup->checkedAction()->text(), QStringLiteral("none"));
        QCOMPARE(main_->Skybox1->defaultAction()->text(), QStringLiteral("none"));

        // 67 ms between ticks gives about 15 frames a second (1000 / 67 = 14.9).
        QCOMPARE(main_->Timer1->interval(), 67);
        QVERIFY(!main_->Timer1->isActive());

        const ViewerWindows& w = Windows();
        // The tool windows exist from the start, even those not yet shown. The helpers above and
        // the other tests use these pointers without testing them.
        QVERIFY(w.mainForm && w.viewForm && w.messageForm && w.wireForm && w.frameForm && w.aboutBox && w.dirForm &&
                w.optionsForm && w.skinForm);
        QVERIFY(View()->isMaximized());
        // The view alone lives inside the main window's area; the tool windows are not among its
        // subwindows.
        QCOMPARE(main_->MdiArea->subWindowList().size(), 1);
        QCOMPARE(View()->GLView->accessibleName(), QStringLiteral("3D View"));
        QCOMPARE(Log()->Memo1->accessibleName(), QStringLiteral("Messages"));
        QCOMPARE(Frames()->ListBox1->accessibleName(), QStringLiteral("Frame List"));

        // The first paint has replaced the panels' design texts.
        QTRY_COMPARE(View()->Panels[0]->text(), QStringLiteral("Frame: 0"));
        QCOMPARE(View()->Panels[1]->text(), QStringLiteral("Zoom: 30"));
        QCOMPARE(View()->Panels[2]->text(), QStringLiteral("Angle1: 0"));
        QCOMPARE(View()->Panels[3]->text(), QStringLiteral("Angle2: 0"));
        QCOMPARE(View()->Panels[0]->width(), 100);
        QVERIFY(View()->Panels[3]->width() >= 50);
    }

    void presetsSetTheCameraAndRepaint()
    {
        struct Case {
            QAction* item;
            float angle1, angle2, zoom;
            const char* zoomText;
        };
        const Case cases[] = {
            {main_->Weapon1, 175, 4, 1, "Zoom: 1"},
            {main_->Side1, 90, 0, 30, "Zoom: 30"},
            {main_->N3d1, 45, 45, 30, "Zoom: 30"},
            {main_->Front1, 0, 0, 30, "Zoom: 30"},
        };
        for (const auto& c : cases) {
            // 9 and 7 match no preset, so the comparisons below hold only if the item sets height
            // and zoom itself.
            ViewHeight = 9;
            Zoom = 7;
            c.item->trigger();
            QCOMPARE(Angle1, c.angle1);
            QCOMPARE(Angle2, c.angle2);
            QCOMPARE(Zoom, c.zoom);
            QCOMPARE(ViewHeight, 0.0f);
            // The globals change at once, but the panel is rewritten by a paint that comes later
            // from the event loop, hence the waiting comparison.
            QTRY_COMPARE(View()->Panels[1]->text(), QString::fromLatin1(c.zoomText));
        }
    }

    void skyItemsLoadTheirSkyAndTakeTheTick()
    {
        QAction* e1m1 = main_->Skybox1->actions().at(2);
        QAction* none = main_->Skybox1->actions().at(0);
        e1m1->trigger();
        QCOMPARE(main_->SkyboxGroup->checkedAction(), e1m1);
        QVERIFY(SkyEnabled);
        // A second click on the ticked item must not clear its tick, as it would on an ordinary
        // checkable item.
        e1m1->trigger();  // again: loaded again, still ticked
        QCOMPARE(main_->SkyboxGroup->checkedAction(), e1m1);
        QVERIFY(SkyEnabled);
        none->trigger();
        QCOMPARE(main_->SkyboxGroup->checkedAction(), none);
        QVERIFY(!SkyEnabled);
    }

    void theAboutBoxShowsNameVersionAndNotes()
    {
        TAboutBox* about = Windows().aboutBox;
        QCOMPARE(about->windowTitle(), QStringLiteral("About"));
        QCOMPARE(about->ProductName->text(), QStringLiteral("Qorvane model viewer"));
        QCOMPARE(about->Version->text(), QStringLiteral("Version 1.0"));
        QCOMPARE(about->Comments->toPlainText(), QStringLiteral("Notes:\nMake sure you set your qorvane data directory \n"
                                                                "correctly in the options/more menu option."));
        QVERIFY(about->Comments->isReadOnly());
        bool shown = false;
        // Triggering About runs a modal loop and does not return until the box is closed. The look
        // at the box and the click on OK therefore have to be scheduled before the trigger.
        QTimer::singleShot(100, about, [&] {
            // The result is kept and checked afterwards, since a QVERIFY here would leave just the
            // lambda and not the test.
            shown = QApplication::activeModalWidget() == about;
            about->OKButton->click();
        });
        main_->About1->trigger();
        QVERIFY(shown);
        QVERIFY(!about->isVisible());
    }

    void animateRunsTheTimerWhileTicked()
    {
        Open(ModelPath("three.mvm"));
        main_->Animate1->trigger();
        QVERIFY(main_->Animate1->isChecked());
        QVERIFY(main_->Timer1->isActive());
        // With three frames the count runs 0, 1, 2 and returns to 0. Seeing 2 and then 0 shows
        // that the timer reaches the last frame and starts over.
        QTRY_COMPARE(View()->Panels[0]->text(), QStringLiteral("Frame: 2"));
        QTRY_COMPARE(View()->Panels[0]->text(), QStringLiteral("Frame: 0"));  // wrapped by the paint

        // Opening a model restarts at frame 0; the timer keeps running.
        CurrentFrame = 2;
        Open(ModelPath("three.mvm"));
        // Read straight after the open, before a wait in this test gives the running timer a
        // chance to move the frame on.
        QCOMPARE(CurrentFrame, 0);
        QVERIFY(main_->Timer1->isActive());

        main_->Animate1->trigger();
        QVERIFY(!main_->Animate1->isChecked());
        QVERIFY(!main_->Timer1->isActive());
        const int32_t frame = CurrentFrame;
        // Long enough for at least two ticks of 67 ms, so a timer still running would have moved
        // the frame.
        QTest::qWait(200);
        QCOMPARE(CurrentFrame, frame);
    }

    void openShowsTheModelEverywhere()
    {
        const std::string path = ModelPath("three.mvm");
        // Starting the window may already have logged something, so the lines of this open are
        // counted from here.
        const qsizetype startLines = Log()->Lines().size();
        Open(path);
        const QString caption = QString::fromStdString("Model viewer [" + path + "]");
        QCOMPARE(main_->windowTitle(), caption);
        QCOMPARE(ListLines(Frames()->ListBox1), (QStringList{"stand1", "stand2", "stand3"}));
        QVERIFY(Model.HasModel());
        const QStringList firstLoad = Log()->Lines().mid(startLines);
        // value() gives an empty string when the list is too short, so a missing line fails the
        // comparison instead of reading past the end.
        QCOMPARE(firstLoad.value(0), QString::fromStdString("Loading: " + path));
        QVERIFY(boxes_.empty());
        // The first dialog started in the data directory, the next where the model was chosen.
        QCOMPARE(dialogStarts_.first(), QString::fromStdString(dataDir_));

        // Cancelling changes nothing.
        main_->OpenModel1Click();
        QCOMPARE(dialogStarts_.last(), QString::fromStdString(path));
        QCOMPARE(main_->windowTitle(), caption);
        QCOMPARE(Frames()->ListBox1->count(), 3);
        QVERIFY(Model.HasModel());
        QCOMPARE(Log()->Lines().size(), startLines + firstLoad.size());

        // A second open of the same file gives the same caption, lists and log lines.
        Open(path);
        QCOMPARE(main_->windowTitle(), caption);
        QCOMPARE(ListLines(Frames()->ListBox1), (QStringList{"stand1", "stand2", "stand3"}));
        // The second load must log exactly what the first did. State left over from the first,
        // such as skins counted as already loaded, would show up as a difference.
        QCOMPARE(Log()->Lines().mid(startLines + firstLoad.size()), firstLoad);
        QVERIFY(boxes_.empty());
    }

    void aFailedLoadStopsTheSequenceAtThatStep()
    {
        const std::string good = ModelPath("three.mvm");
        Open(good);
        // Set away from 0 so that the check below shows the failed open really reset the frame.
        CurrentFrame = 2;
        auto bytes = TriangleModel({"a", "b"}).Bytes();
        bytes.resize(120);  // the header promises sections the file does not hold
        const std::string cut = ModelPath("cut.mvm");
        WriteBytes(cut, bytes);

        const qsizetype logLines = Log()->Lines().size();
        Open(cut);
        QCOMPARE(boxes_.size(), size_t(1));
        QCOMPARE(boxes_[0].title, QCoreApplication::applicationName());
        QCOMPARE(boxes_[0].text, QStringLiteral("Read beyond end of file"));
        // The caption still names the earlier model, because it changes after the load and this
        // load failed. The list, the frame and the model were cleared before that, so the earlier
        // model is gone all the same.
        QCOMPARE(main_->windowTitle(), QString::fromStdString("Model viewer [" + good + "]"));
        QCOMPARE(Frames()->ListBox1->count(), 0);
        QCOMPARE(CurrentFrame, 0);
        QVERIFY(!Model.HasModel());
        QCOMPARE(Log()->Lines().value(logLines), QString::fromStdString("Loading: " + cut));
    }

    // A skin picture that cannot be read is logged and passed over; the
    // open completes, with no error box.
    void aDamagedSkinDoesNotStopTheOpen()
    {
        Open(ModelPath("three.mvm"));
        std::filesystem::create_directories(dataDir_ + "/models/test");
        // The picture is cut to 500 bytes, too few for its 16 by 16 pixels and smaller copies, so
        // reading it runs past the end.
        auto cut = BlankWal(16, 16);
        cut.resize(500);
        WriteBytes(dataDir_ + "/models/test/cut.wal", cut);
        MvmBuilder b = TriangleModel({"run1", "run2"});
        // This becomes the second skin, after the missing one from TriangleModel. Both are listed
        // in the skin window even though neither has a usable picture.
        b.Skin("models/test/cut.wal");
        const std::string path = ModelPath("damagedskin.mvm");
        b.WriteTo(path);

        const qsizetype logLines = Log()->Lines().size();
        Open(path);
        QVERIFY(boxes_.empty());
        QCOMPARE(main_->windowTitle(), QString::fromStdString("Model viewer [" + path + "]"));
        QCOMPARE(ListLines(Frames()->ListBox1), (QStringList{"run1", "run2"}));
        QCOMPARE(Windows().skinForm->ListBox1->count(), 2);
        QVERIFY(Model.HasModel());
        QVERIFY(Log()->Lines().mid(logLines).contains(
            QStringLiteral("damaged: models/test/cut.wal (Read beyond end of file)")));
    }

    void aWrongVersionIsReportedAndTheCaptionNamesTheFile()
    {
        Open(ModelPath("three.mvm"));
        const std::string v3 = ModelPath("v3.mvm");
        // The model is built correctly first and the version changed in the finished header, so
        // nothing else in the file gives a reason to refuse it.
        MvmBuilder::OneTriangle().Patch([](TModelHeader& h) { h.version = 3; }).WriteTo(v3);
        Open(v3);
        QCOMPARE(boxes_.size(), size_t(1));
        QCOMPARE(boxes_[0].title, QStringLiteral("Error"));
        QCOMPARE(boxes_[0].text, QStringLiteral("Wrong model version: 3"));
        // A wrong version differs from a file cut short: the load reports it in its own box,
        // titled "Error", and the sequence goes on to the caption, which therefore names the new
        // file although no model is held.
        QCOMPARE(main_->windowTitle(), QString::fromStdString("Model viewer [" + v3 + "]"));
        QCOMPARE(Frames()->ListBox1->count(), 0);
        QVERIFY(!Model.HasModel());
        // The error goes to the box and not to the log, so the loading line stays the last.
        QCOMPARE(Log()->Lines().last(), QString::fromStdString("Loading: " + v3));
    }

    void theMessageLogKeepsLinesWhileHidden()
    {
        QVERIFY(!Log()->isVisible());
        QVERIFY(!main_->Messages1->isChecked());
        LogMessage("while hidden");
        LogMessage("");
        LogMessage("after the empty one");
        QCOMPARE(Log()->Lines().mid(Log()->Lines().size() - 3), (QStringList{"while hidden", "", "after the empty one"}));

        main_->Messages1->trigger();
        QVERIFY(main_->Messages1->isChecked());
        QVERIFY(Log()->isVisible());
        // The empty message keeps a line of its own, which gives the two line ends in a row. Lines
        // logged while the window was hidden are there once it is shown.
        QVERIFY(Log()->Memo1->toPlainText().endsWith("while hidden\n\nafter the empty one"));

        Log()->close();  // the close box
        QVERIFY(!Log()->isVisible());
        // Closing the window by its own button has to clear the menu tick as well. If the tick
        // stayed, the next click on the item would hide the window instead of showing it.
        QVERIFY(!main_->Messages1->isChecked());
        main_->Messages1->trigger();
        QVERIFY(Log()->isVisible());
        QVERIFY(Log()->Lines().contains("while hidden"));
    }

    void theFrameListPicksFramesByLine()
    {
        // No model: empty list, clicks do nothing.
        QCOMPARE(Frames()->ListBox1->count(), 0);
        // 5 is a marker: with an empty list the double click has no line to take a frame from and
        // must leave the value alone.
        CurrentFrame = 5;
        Frames()->ListBox1DblClick();
        QCOMPARE(CurrentFrame, 5);
        CurrentFrame = 0;

        const std::string path = ModelPath("names.mvm");
        // The names cover two equal ones, one of sixteen letters that must come through whole, and
        // one of a single letter.
        TriangleModel({"run", "run", "abcdefghijklmnop", "x"}).WriteTo(path);
        Open(path);
        QListWidget* list = Frames()->ListBox1;
        QCOMPARE(ListLines(list), (QStringList{"run", "run", "abcdefghijklmnop", "x"}));
        QCOMPARE(list->selectedItems().size(), 0);
        // After an open no line is selected, so a double click without a choice must leave the
        // frame at 0.
        Frames()->ListBox1DblClick();
        QCOMPARE(CurrentFrame, 0);

        main_->Frames1->trigger();
        QVERIFY(Frames()->isVisible());
        // The click below is aimed at a line's position, so the list has to be laid out and on the
        // screen.
        QVERIFY(QTest::qWaitForWindowExposed(Frames()));
        // The second "run" line is frame 1: the line, not the name, picks it.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
        QCOMPARE(CurrentFrame, 1);
        // Moving the selection with the keys picks a frame just as a click does.
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(CurrentFrame, 2);
        QTRY_COMPARE(View()->Panels[0]->text(), QStringLiteral("Frame: 2"));
        QCOMPARE(list->visualItemRect(list->item(0)).height(), 13);

        Frames()->close();
        QVERIFY(!main_->Frames1->isChecked());
        main_->Frames1->trigger();
        // The window was closed and shown again; its lines must still be there without another
        // open.
        QCOMPARE(ListLines(list).size(), 4);
    }

    void theViewTakesKeysAndDragsAndIsNeverClosed()
    {
        Open(ModelPath("three.mvm"));
        TViewGLWidget* gl = View()->GLView;
        // Return steps to the next frame, here from 0 to 1.
        QTest::keyClick(gl, Qt::Key_Return);
        QCOMPARE(CurrentFrame, 1);
        QTRY_COMPARE(View()->Panels[0]->text(), QStringLiteral("Frame: 1"));

        // Any key repaints, even one that changes nothing.
        View()->Panels[0]->setText(QString());
        QTest::keyClick(gl, Qt::Key_Shift);
        QTRY_COMPARE(View()->Panels[0]->text(), QStringLiteral("Frame: 1"));

        // The drag goes 30 to the right and 10 up. Angle1 grows by 30, and Angle2 goes from 0 to
        // -10, which wraps round to 350.
        QTest::mouseMove(gl, QPoint(100, 100));
        QTest::mousePress(gl, Qt::LeftButton, {}, QPoint(100, 100));
        QTest::mouseMove(gl, QPoint(130, 90));
        QTest::mouseRelease(gl, Qt::LeftButton, {}, QPoint(130, 90));
        QCOMPARE(Angle1, 30.0f);
        QCOMPARE(Angle2, 350.0f);
        // The release must end the drag, or later moves of the mouse would go on turning the
        // model.
        QVERIFY(!View()->LeftButtonDown);
        QTRY_COMPARE(View()->Panels[2]->text(), QStringLiteral("Angle1: 30"));

        // A close request minimizes the view instead.
        QVERIFY(!View()->close());
        QVERIFY(View()->isMinimized());
        QCOMPARE(main_->windowTitle(), QString::fromStdString("Model viewer [" + ModelPath("three.mvm") + "]"));
    }

    void theViewShowsTheModelOnAGreyBackground()
    {
        Open(ModelPath("three.mvm"));
        main_->Front1->trigger();
        const QImage picture = View()->GLView->grabFramebuffer();
        QVERIFY(picture.width() > 100 && picture.height() > 100);
        // A pixel near the corner lies outside the triangle and shows the plain background.
        const QColor corner = picture.pixelColor(2, 2);
        // Half of 255 is 127.5, which may be rounded either way, so both 127 and 128 count as the
        // grey.
        QVERIFY2(corner.red() >= 127 && corner.red() <= 128 && corner.green() == corner.red() &&
                     corner.blue() == corner.red(),
                 qPrintable(corner.name()));
        const QColor centre = picture.pixelColor(picture.width() / 2, picture.height() / 2);
        QVERIFY2(centre.red() > 200 && centre.green() > 200 && centre.blue() > 200, qPrintable(centre.name()));

        // Turned edge-on (from the side) the flat triangle leaves the centre grey.
        main_->Side1->trigger();
        const QColor side = View()->GLView->grabFramebuffer().pixelColor(picture.width() / 4, picture.height() / 2);
        QVERIFY2(side.red() <= 128 && side.red() >= 127, qPrintable(side.name()));
    }

    void exportWritesTheModelOnShowAndLogsEachFile()
    {
        const std::string out = ScratchDir("export_menu");
        Open(ModelPath("three.mvm"));
        QVERIFY(main_->ExportModel1->isEnabled());
        // A frame other than the first, so that the OBJ below shows which one was taken.
        CurrentFrame = 2;

        // The first dialog suggests the model's folder and name as glTF binary;
        // cancelling writes nothing.
        main_->ExportModel1->trigger();
        QCOMPARE(exportStarts_.last(), QString::fromStdString(dataDir_ + "/three.glb"));
        // The second iterator is the empty end marker, so the distance is the number of entries in
        // the folder.
        QCOMPARE(std::distance(std::filesystem::directory_iterator(out), {}), 0);

        const qsizetype logLines = Log()->Lines().size();
        exportAnswers_ << QString::fromStdString(out + "/three.obj");
        main_->ExportModel1->trigger();
        QVERIFY(boxes_.empty());
        const QStringList lines = Log()->Lines().mid(logLines);
        // In the window a missing skin is a line in the log, not a box, and the export goes on.
        QVERIFY2(lines.contains(QStringLiteral("Warning: skin 0 (models/test/missing.wal) was not found; its triangles "
                                               "have no texture")),
                 qPrintable(lines.join('\n')));
        // The order is checked too, the OBJ before its material file. No picture is listed,
        // because the one skin was not found.
        QCOMPARE(lines.filter(QStringLiteral("Exported: ")),
                 (QStringList{QString::fromStdString("Exported: " + out + "/three.obj"),
                              QString::fromStdString("Exported: " + out + "/three.mtl")}));
        // The OBJ holds the frame on show.
        const auto obj = ReadBytes(out + "/three.obj");
        // Frames count from 0, so frame 2 carries the third name, "stand3".
        QVERIFY(std::string(obj.begin(), obj.end()).starts_with("# meshscope export: frame 2 \"stand3\"\n"));

        // The next dialog starts where the last export went, in its format;
        // a failed export shows its error and leaves nothing.
        exportAnswers_ << QString::fromStdString(out + "/none/three.glb");
        main_->ExportModel1->trigger();
        QCOMPARE(exportStarts_.last(), QString::fromStdString(out + "/three.obj"));
        // This is the first box of the test, since the earlier cancel and the successful export
        // raised none.
        QCOMPARE(boxes_.size(), size_t(1));
        QCOMPARE(boxes_[0].text, QStringLiteral("File not found"));
        // The export does not create a missing folder on the way to its file.
        QVERIFY(!std::filesystem::exists(out + "/none"));

        // No model, no export.
        const std::string v3 = ModelPath("v3.mvm");
        MvmBuilder::OneTriangle().Patch([](TModelHeader& h) { h.version = 3; }).WriteTo(v3);
        // The refused model also drops the one on show, so the menu item must go grey again.
        Open(v3);
        QVERIFY(!main_->ExportModel1->isEnabled());
    }

    void exitSkipsTheSettingsAndClosingWritesThem()
    {
        const std::string settings = SettingsFilePath();
        // With the file gone, its presence later shows that something wrote it.
        std::filesystem::remove(settings);

        // A request to quit has no effect before the event loop runs, so the click is queued for
        // exec() to deliver. If Exit did not end the loop, the next line would not return.
        QTimer::singleShot(0, main_.get(), [this] { main_->Exit1Click(); });
        QCOMPARE(QCoreApplication::exec(), 0);
        // Exit ends the loop without closing the window, and it is the closing that writes the
        // settings. The same window can therefore be closed next to see the difference.
        QVERIFY(main_->isVisible());
        QVERIFY(!std::filesystem::exists(settings));

        QVERIFY(main_->close());
        QVERIFY(std::filesystem::exists(settings));
        QVERIFY(boxes_.empty());
    }

    void aFailedSettingsWriteKeepsTheWindowOpen()
    {
        const std::string settings = SettingsFilePath();
        ::chmod(settings.c_str(), 0444);
        // The result is kept and checked after the file's mode is restored. A failed check returns
        // from the test at once and would leave the file read-only, and the next init could not
        // write it.
        const bool closed = main_->close();
        ::chmod(settings.c_str(), 0644);
        QVERIFY(!closed);
        QVERIFY(main_->isVisible());
        QCOMPARE(boxes_.size(), size_t(1));
        // The failed write is reported in one box titled with the application's name, and the
        // window stays open so the user can act on it.
        QCOMPARE(boxes_[0].title, QCoreApplication::applicationName());
    }
};

// Supplies main() with a QApplication and runs the slots. The include after it brings in the code
// moc generates, needed because the class is declared in a source file and not in a header.
QTEST_MAIN(MainFormTest)
#include "mainform_qtest.moc"
