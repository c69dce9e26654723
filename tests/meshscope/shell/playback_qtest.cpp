// Sequences, stepping keys, playback speed, smooth playback, fit, the chosen
// skin and pictures of the view, as a user meets them in the viewer.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QImageReader>
#include <QLabel>
#include <QListWidget>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>
#include <QtTest>
#include <filesystem>
#include <memory>
#include <set>

#include "platform/errorbox.h"
#include "tests/support/modelpixels.h"
#include "tests/support/mvmbuilder.h"
#include "tests/support/qtlists.h"
#include "tests/support/testsupport.h"
#include "tests/support/tgawriter.h"
#include "tests/support/viewerstart.h"
#include "meshscope/gamedata/skinu.h"
#include "mvm/models.h"
#include "meshscope/model/playback.h"
#include "meshscope/model/viewerstate.h"
#include "meshscope/shell/frameu.h"
#include "meshscope/shell/modelu.h"
#include "meshscope/shell/preferences.h"
#include "meshscope/shell/settings.h"
#include "meshscope/shell/windows.h"
#include "meshscope/view/viewu.h"

namespace {

// One message box as the hook received it, kept so that tests can look at its text.
struct Box {
    QString title, text;
};

// A box of `size` units around `centre` (model axes), one frame per name.
MvmBuilder StillBox(const std::vector<std::string>& names, std::array<float, 3> centre, float size,
                    const std::vector<std::string>& skins = {})
{
    // Each frame gets the same centre, so the model looks alike in all of them, and tests tell
    // frames apart by CurrentFrame and the lists rather than by pixels.
    std::vector<BoxFrame> frames;
    for (const auto& name : names)
        frames.push_back({name, centre});
    return BoxModel(frames, size, skins);
}

// Returns the entries in the order shown, so a comparison covers their order as well as their
// text.
QStringList ComboLines(const QComboBox* box)
{
    QStringList lines;
    for (int i = 0; i < box->count(); ++i)
        lines << box->itemText(i);
    return lines;
}

} // namespace

// Tests act through menu actions, key clicks and the forms' handlers, then check the shared viewer
// state, the widgets and grabbed images. init clears the preferences and the viewer state before
// it builds a new form, so no test depends on the settings another one left behind.
class PlaybackTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TMainForm> main_;
    std::vector<Box> boxes_;
    // Paths the open dialog hook hands out, first in first out; an empty queue acts as a cancelled
    // dialog.
    QStringList dialogAnswers_;
    QStringList pictureAnswers_;
    // The start folder offered each time the save picture dialog is asked for, recorded even when
    // the answer is a cancel.
    QStringList pictureFolders_;
    std::string dataDir_;

    // The form is looked up on each call rather than stored, because main_ is rebuilt for each
    // test and once in the middle of one.
    TFrameForm* Frames() const { return Windows().frameForm; }
    TViewForm* View() const { return Windows().viewForm; }
    std::string ModelPath(const std::string& name) const { return dataDir_ + "/" + name; }

    void Open(const std::string& path)
    {
        // The path has to be queued first, since the click handler asks the dialog hook for it.
        dialogAnswers_ << QString::fromStdString(path);
        main_->OpenModel1Click();
    }

private slots:
    void initTestCase()
    {
        QApplication::setQuitOnLastWindowClosed(false);
        dataDir_ = ScratchDir("data");
        SetMessageHook([this](const QString& title, const QString& text) { boxes_.push_back({title, text}); });
        SetOpenModelDialog([this](QWidget*, const QString&) {
            return dialogAnswers_.isEmpty() ? QString() : dialogAnswers_.takeFirst();
        });
        SetSavePictureDialog([this](QWidget*, const QString& folder, const QString&) {
            pictureFolders_ << folder;
            return pictureAnswers_.isEmpty() ? QString() : pictureAnswers_.takeFirst();
        });
        // Nine frames in three runs of names: stand at 0 to 2, run at 3 to 6 and stand again at 7
        // and 8. The tests below rely on these numbers, and the second stand is there to show that
        // runs of the same name stay separate.
        StillBox({"stand1", "stand2", "stand3", "run1", "run2", "run3", "run4", "stand4", "stand5"}, {0, 0, 0}, 40)
            .WriteTo(ModelPath("seq.mvm"));
    }

    void init()
    {
        // Settings, preferences and viewer state are all put back before the form is made, because
        // a new form takes up stored values such as the playback speed.
        WriteViewerSettingsFor(dataDir_);
        Preferences().clear();
        // Writes the cleared preferences out at once, so the file does not keep values from the
        // test before.
        Preferences().sync();
        boxes_.clear();
        dialogAnswers_.clear();
        pictureAnswers_.clear();
        pictureFolders_.clear();
        ResetViewerState();
        main_ = std::make_unique<TMainForm>();
        main_->showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(main_.get()));
    }

    void cleanup() { main_.reset(); }

    void theNewPreferencesStartOffAndTheSpeedAt15()
    {
        QVERIFY(!main_->SmoothAnimation1->isChecked());
        QVERIFY(!main_->FitNewModels1->isChecked());
        QVERIFY(main_->SmoothAnimation1->isCheckable());
        // The interval is 1000 / 15 = 66.7 ms, rounded to 67.
        QCOMPARE(main_->Timer1->interval(), 67);
        QCOMPARE(Frames()->SpeedLabel->text(), QStringLiteral("15 fps"));
        QCOMPARE(ComboLines(Frames()->SequenceBox), (QStringList{"All frames"}));
        QCOMPARE(main_->CopyPicture1->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+C")));
        QCOMPARE(main_->FitModel1->shortcut(), QKeySequence(Qt::Key_F));
        // The status bar keeps its four panels.
        QCOMPARE(View()->StatusBar1->findChildren<QLabel*>().size(), 4);
        // Without smooth playback a paint draws no frame between frames.
        main_->Animate1->trigger();
        // A blend position of 0 means that the current frame is drawn as it is, with nothing of
        // the next one mixed in.
        QCOMPARE(main_->CurrentBlend().t, 0.0f);
        QVERIFY(!main_->SmoothTimer->isActive());
    }

    void theChooserListsSequencesAndShowsOneAtATime()
    {
        Open(ModelPath("seq.mvm"));
        QComboBox* box = Frames()->SequenceBox;
        // The number in brackets is the count of frames, and the second run of the same name is
        // marked "#2".
        QCOMPARE(ComboLines(box), (QStringList{"All frames", "stand (3)", "run (4)", "stand #2 (2)"}));
        QCOMPARE(box->currentIndex(), 0);
        QCOMPARE(Frames()->ListBox1->count(), 9);

        // Entry 0 is "All frames", so entry 2 is the second sequence, run. Choosing it moves to
        // its first frame, 3.
        Frames()->SequenceBoxChange(2);
        QCOMPARE(box->currentText(), QStringLiteral("run (4)"));
        QCOMPARE(ListLines(Frames()->ListBox1), (QStringList{"run1", "run2", "run3", "run4"}));
        QCOMPARE(CurrentFrame, 3);
        // The panel text is retried rather than compared at once, because it follows with a later
        // paint.
        QTRY_COMPARE(View()->Panels[0]->text(), QStringLiteral("Frame: 3"));
        // A line picks the frame it names.
        Frames()->ListBox1->setCurrentRow(2);
        // Rows count from the start of the sequence: row 2 of run is frame 3 + 2 = 5.
        QCOMPARE(CurrentFrame, 5);

        Frames()->SequenceBoxChange(3);
        QCOMPARE(ListLines(Frames()->ListBox1), (QStringList{"stand4", "stand5"}));
        QCOMPARE(CurrentFrame, 7);

        // "All frames" lists them all again; the frame on show stays.
        Frames()->SequenceBoxChange(0);
        QCOMPARE(Frames()->ListBox1->count(), 9);
        QCOMPARE(CurrentFrame, 7);

        // Another model: its own sequences, "All frames" chosen.
        Frames()->SequenceBoxChange(2);
        // Names without a shared stem do not join, so each of the two frames becomes a sequence of
        // its own.
        StillBox({"a", "b"}, {0, 0, 0}, 10).WriteTo(ModelPath("ab.mvm"));
        Open(ModelPath("ab.mvm"));
        QCOMPARE(ComboLines(box), (QStringList{"All frames", "a (1)", "b (1)"}));
        QCOMPARE(box->currentIndex(), 0);
        // With all frames chosen the playback state holds -1, while the box shows entry 0.
        QCOMPARE(Playback.chosen, -1);
    }

    void animateLoopsInsideTheChosenSequence()
    {
        Open(ModelPath("seq.mvm"));
        Frames()->SequenceBoxChange(2);  // run: frames 3..6
        // Three steps up from the 15 set at the start: 20, 30, 60.
        main_->ChangeSpeed(+1);
        main_->ChangeSpeed(+1);
        main_->ChangeSpeed(+1);  // 60 a second
        main_->Animate1->trigger();
        std::set<int32_t> seen;
        QElapsedTimer clock;
        clock.start();
        // At 17 ms a step, 600 ms is about 35 steps, or more than eight rounds of the four frames.
        // Looking every 5 ms, well within one step, should catch each of them.
        while (clock.elapsed() < 600) {
            QTest::qWait(5);
            seen.insert(CurrentFrame);
        }
        // Equality checks both sides: a frame outside 3 to 6 would be an extra entry, and one
        // never reached would be missing.
        QCOMPARE(seen, (std::set<int32_t>{3, 4, 5, 6}));
        main_->Animate1->trigger();
    }

    void keysStepInsideTheSequenceAndControlPlayback()
    {
        Open(ModelPath("seq.mvm"));
        TViewGLWidget* gl = View()->GLView;
        // The stepping keys are sent to the view, so it is given the focus first, as it would have
        // when a user presses them.
        gl->setFocus();
        struct Step {
            Qt::Key key;
            int32_t frame;
        };
        // All frames first: Backspace from 0 wraps to the last frame.
        const Step all[] = {{Qt::Key_Backspace, 8}, {Qt::Key_Home, 0}, {Qt::Key_End, 8}, {Qt::Key_Return, 9}};
        // Return on the last frame, 8, leaves CurrentFrame at 9, one past the end, until the next
        // paint. The comparison therefore comes straight after the key.
        for (const Step& s : all) {
            QTest::keyClick(gl, s.key);
            QCOMPARE(CurrentFrame, s.frame);
        }
        QTRY_COMPARE(View()->Panels[0]->text(), QStringLiteral("Frame: 0"));  // the paint wraps 9 to 0

        Frames()->SequenceBoxChange(1);  // stand: 0..2
        const Step stand[] = {{Qt::Key_Backspace, 2}, {Qt::Key_Backspace, 1}, {Qt::Key_Return, 2},
                              {Qt::Key_Return, 0},    {Qt::Key_End, 2},       {Qt::Key_Home, 0}};
        // Inside a sequence the key itself wraps and no paint is needed: from 0, Backspace gives 2
        // and then 1, Return gives 2 and then 0, End gives 2 and Home gives 0.
        for (const Step& s : stand) {
            QTest::keyClick(gl, s.key);
            QCOMPARE(CurrentFrame, s.frame);
        }

        // Space: Animate on and off, with the menu's tick.
        QTest::keyClick(gl, Qt::Key_Space);
        // The tick and the timer are both checked, since a key that only started the timer would
        // leave the menu showing the wrong state.
        QVERIFY(main_->Animate1->isChecked());
        QVERIFY(main_->Timer1->isActive());
        QTest::keyClick(gl, Qt::Key_Space);
        QVERIFY(!main_->Animate1->isChecked());
        QVERIFY(!main_->Timer1->isActive());

        // + and -: through 5, 10, 15, 20, 30, 60, stopping at the ends.
        const struct {
            Qt::Key key;
            // The interval is 1000 / speed rounded to whole milliseconds, so 30 gives 33 and 60
            // gives 17. The rows start from 15 and depend on each other; the repeated 60 and 5
            // show that a further press at either end changes nothing. The equals key counts as
            // plus, which spares the user Shift on many keyboards.
            int speed, interval;
        } speeds[] = {{Qt::Key_Plus, 20, 50}, {Qt::Key_Plus, 30, 33}, {Qt::Key_Equal, 60, 17}, {Qt::Key_Plus, 60, 17},
                      {Qt::Key_Minus, 30, 33}, {Qt::Key_Minus, 20, 50}, {Qt::Key_Minus, 15, 67},
                      {Qt::Key_Minus, 10, 100}, {Qt::Key_Minus, 5, 200}, {Qt::Key_Minus, 5, 200}};
        for (const auto& s : speeds) {
            QTest::keyClick(gl, s.key);
            QCOMPARE(main_->Timer1->interval(), s.interval);
            QCOMPARE(Frames()->SpeedLabel->text(), QStringLiteral("%1 fps").arg(s.speed));
            // What a screen reader reads: the value, not only what the label is for.
            QCOMPARE(Frames()->SpeedLabel->accessibleName(), QStringLiteral("Playback speed: %1 fps").arg(s.speed));
        }
        // The speed is kept for the next run, in the preferences file.
        Preferences().sync();
        QCOMPARE(QSettings(PreferencesFilePath(), QSettings::IniFormat).value("Playback/Speed").toInt(), 5);
        // The old form is destroyed first. Assigning the new one directly would build it while the
        // old one still existed, which is not how a next run starts.
        main_.reset();
        main_ = std::make_unique<TMainForm>();
        QCOMPARE(main_->Timer1->interval(), 200);
        QCOMPARE(Frames()->SpeedLabel->text(), QStringLiteral("5 fps"));
        // The settings file knows nothing of it.
        const auto settings = ReadBytes(SettingsFilePath());
        QVERIFY(std::string(settings.begin(), settings.end()).find("Speed") == std::string::npos);
    }

    void smoothPlaybackRepaintsBetweenTheSteps()
    {
        Open(ModelPath("seq.mvm"));
        main_->SmoothAnimation1->trigger();
        QVERIFY(main_->SmoothAnimation1->isChecked());
        QVERIFY(!main_->SmoothTimer->isActive());  // not without Animate
        QCOMPARE(main_->CurrentBlend().t, 0.0f);

        // Two steps down from 15, through 10, to 5. The long frames leave enough time to look at a
        // blend between two steps.
        main_->ChangeSpeed(-1);
        main_->ChangeSpeed(-1);  // 5 a second: each frame lasts 200 ms
        main_->Animate1->trigger();
        QVERIFY(main_->SmoothTimer->isActive());
        // Integer division makes the limit 16 ms, which keeps the repaints to about 60 a second.
        QVERIFY(main_->SmoothTimer->interval() >= 1000 / 60);
        // The frame counter still steps a whole frame at a time.
        const int32_t start = CurrentFrame;
        // Waiting for a step first puts the test near the start of a frame. After 60 ms of its 200
        // the blend should stand near 0.3; the check accepts anything above 0 and up to 1, so a
        // slow machine does not fail it.
        QTRY_VERIFY(CurrentFrame != start);
        QTest::qWait(60);
        const FrameBlend blend = main_->CurrentBlend();
        // No sequence is chosen here, so the frame blended in is simply the one that follows among
        // all frames of the model.
        QCOMPARE(blend.next, FrameAfter(CurrentFrame, Model.numFrames));
        QVERIFY2(blend.t > 0.0f && blend.t <= 1.0f, qPrintable(QString::number(blend.t)));

        // Animate off: plain frames again.
        main_->Animate1->trigger();
        QVERIFY(!main_->SmoothTimer->isActive());
        QCOMPARE(main_->CurrentBlend().t, 0.0f);
        Preferences().sync();
        QVERIFY(QSettings(PreferencesFilePath(), QSettings::IniFormat).value("Playback/SmoothAnimation").toBool());
    }

    void fitCentresAFarModelAndFillsMostOfTheHeight()
    {
        // A box of 30 units placed hundreds of units from the origin, so that a camera aimed at
        // the origin misses it.
        StillBox({"far"}, {300, -220, 150}, 30).WriteTo(ModelPath("far.mvm"));
        Open(ModelPath("far.mvm"));
        main_->N3d1->trigger();
        const Spread before = ModelPixels(View()->GLView->grabFramebuffer());
        // Without this check the test could pass on a model that had been in view from the start.
        QCOMPARE(before.count, 0);  // out of sight under the 3D preset

        View()->GLView->setFocus();
        QTest::keyClick(View()->GLView, Qt::Key_F);
        QCOMPARE(Angle1, 45.0f);  // the angles stay
        QCOMPARE(Angle2, 45.0f);
        const QImage picture = View()->GLView->grabFramebuffer();
        const Spread fitted = ModelPixels(picture);
        QVERIFY(fitted.count > 0);
        // The middle of the model's pixels may be off by at most 5 percent of the picture's width,
        // and below likewise of its height.
        QVERIFY2(std::abs(fitted.cx - picture.width() / 2.0) < picture.width() * 0.05, qPrintable(QString::number(fitted.cx)));
        QVERIFY2(std::abs(fitted.cy - picture.height() / 2.0) < picture.height() * 0.05, qPrintable(QString::number(fitted.cy)));
        // Top and bottom are both rows of the model, hence the + 1: rows 150 to 849 of a picture
        // 1000 high make 700 rows, a share of 0.7.
        const double height = double(fitted.bottom - fitted.top + 1) / picture.height();
        QVERIFY2(height > 0.65 && height < 0.85, qPrintable(QString::number(height)));
        QTRY_COMPARE(View()->Panels[1]->text(), QString::fromStdString("Zoom: " + FormatGeneral(Zoom)));

        // A preset puts the camera back on the model's origin.
        main_->Front1->trigger();
        // The preset has to undo both things that fitting changed, the centre and the zoom;
        // otherwise the next model would be looked at from the fitted place.
        QCOMPARE(ViewCentre, (std::array<float, 3>{}));
        QCOMPARE(Zoom, 30.0f);
    }

    void fitNewModelsFitsOnEveryOpen()
    {
        StillBox({"far"}, {300, -220, 150}, 30).WriteTo(ModelPath("far.mvm"));
        // Ticked before the file is opened, since the option acts on opening; no fit key is
        // pressed in this test.
        main_->FitNewModels1->trigger();
        Open(ModelPath("far.mvm"));
        // A centre that has left the origin shows that the fit ran, and the pixels below show that
        // it aimed at the model.
        QVERIFY(ViewCentre != (std::array<float, 3>{}));
        const QImage picture = View()->GLView->grabFramebuffer();
        const Spread fitted = ModelPixels(picture);
        QVERIFY(std::abs(fitted.cx - picture.width() / 2.0) < picture.width() * 0.05);
        Preferences().sync();
        QVERIFY(QSettings(PreferencesFilePath(), QSettings::IniFormat).value("View/FitNewModels").toBool());
    }

    void aChosenSkinShowsOnListsOfSlotZero()
    {
        // The pictures go under the data directory at the same relative paths that the model gives
        // for its skins, which is how the viewer finds them.
        std::filesystem::create_directories(dataDir_ + "/models/t");
        WriteBytes(dataDir_ + "/models/t/red.tga", MakeTga(TrueColorTga(4, 4, 24, false, [](int, int) { return 0xFFFF0000u; })));
        WriteBytes(dataDir_ + "/models/t/green.tga", MakeTga(TrueColorTga(4, 4, 24, false, [](int, int) { return 0xFF00FF00u; })));
        StillBox({"f"}, {0, 0, 0}, 40, {"models/t/red.tga", "models/t/green.tga"}).WriteTo(ModelPath("skins.mvm"));
        Open(ModelPath("skins.mvm"));
        // Each call grabs a new image, so every check sees the view as it is drawn after the
        // latest choice.
        auto centre = [this] {
            const QImage p = View()->GLView->grabFramebuffer();
            return p.pixelColor(p.width() / 2, p.height() / 2);
        };
        QVERIFY2(centre().red() > 150 && centre().green() < 60, qPrintable(centre().name()));
        TSkinForm* skins = Windows().skinForm;
        skins->ListBox1->setCurrentRow(1);
        // The handler acts on the selected row, so the row has to be set first.
        skins->ListBox1DblClick();
        QCOMPARE(CurrentSkin, 1);
        QVERIFY2(centre().green() > 150 && centre().red() < 60, qPrintable(centre().name()));
        // Going back to the first skin shows that a choice can be replaced and does not stick.
        skins->ListBox1->setCurrentRow(0);
        skins->ListBox1DblClick();
        QVERIFY2(centre().red() > 150 && centre().green() < 60, qPrintable(centre().name()));
    }

    void picturesAreSavedAsPngOrJpegAndCopied()
    {
        Open(ModelPath("seq.mvm"));
        const std::string folder = ScratchDir("pictures");
        const QString png = QString::fromStdString(folder + "/view.png");
        const QString jpg = QString::fromStdString(folder + "/view.jpg");
        // Both sides of the comparisons below are brought to the same pixel format, because a
        // different format or alpha channel would make equal pictures compare as different.
        const QImage shown = main_->ViewPicture().convertToFormat(QImage::Format_RGB888);
        // The picture is in device pixels: a view of 800 x 600 on a screen with a ratio of 2 gives
        // 1600 x 1200.
        QCOMPARE(shown.size(), View()->GLView->size() * View()->GLView->devicePixelRatio());

        // Three answers for three saves: a PNG, a JPEG and an empty string for the cancelled
        // dialog.
        pictureAnswers_ << png << jpg << QString();
        main_->SavePicture1Click();
        QVERIFY(boxes_.empty());
        QImageReader pngReader(png);
        QCOMPARE(pngReader.format(), QByteArray("png"));
        // PNG loses nothing, so the pixels must match exactly. For the JPEG below only the format
        // and the size are compared, as its compression changes pixels.
        QCOMPARE(QImage(png).convertToFormat(QImage::Format_RGB888), shown);

        main_->SavePicture1Click();
        QImageReader jpgReader(jpg);
        QCOMPARE(jpgReader.format(), QByteArray("jpeg"));
        QCOMPARE(jpgReader.size(), shown.size());
        // The second dialog started where the first picture went; a
        // cancelled one writes nothing.
        QCOMPARE(pictureFolders_.value(1), QString::fromStdString(folder));
        main_->SavePicture1Click();
        // Only the PNG and the JPEG may be there, so a file left behind by the cancelled save
        // would show up in the count.
        QCOMPARE(QDir(QString::fromStdString(folder)).entryList(QDir::Files).size(), 2);

        // A folder that is not there: the error box, and no file.
        pictureAnswers_ << QString::fromStdString(folder + "/missing/view.png");
        main_->SavePicture1Click();
        QCOMPARE(boxes_.size(), size_t(1));
        QCOMPARE(boxes_[0].text, QStringLiteral("File not found"));
        // Saving must not create the folder either, since the path may simply be mistyped.
        QVERIFY(!std::filesystem::exists(folder + "/missing"));

        main_->CopyPicture1->trigger();
        // Nothing has moved the camera or the frame since the first picture was taken, so the copy
        // has to equal it pixel for pixel.
        QCOMPARE(QApplication::clipboard()->image().convertToFormat(QImage::Format_RGB888), shown);
    }
};

// Supplies main with a QApplication, which the widgets need. The moc output follows because the
// Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(PlaybackTest)
#include "playback_qtest.moc"
