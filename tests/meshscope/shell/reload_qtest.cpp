// Live preview as a modder meets it: File > Reload and View > Reload on
// change follow the model file (replaced by a rename, written in place, half
// written), its skins, custom skins and packages, keep the frame, the
// sequence, playback and the camera, and say what they did in one log line;
// File > Properties... shows what `qormvm info` prints, each skin with its
// size and where it was found.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QtTest>
#include <filesystem>
#include <map>
#include <memory>

#include "platform/errorbox.h"
#include "tests/support/bmpwriter.h"
#include "tests/support/mvmbuilder.h"
#include "tests/support/pakbuilder.h"
#include "tests/support/pngwriter.h"
#include "tests/support/testsupport.h"
#include "tests/support/tgawriter.h"
#include "tests/support/viewerstart.h"
#include "meshscope/gamedata/skins.h"
#include "meshscope/gamedata/skinu.h"
#include "meshscope/model/playback.h"
#include "meshscope/model/viewerstate.h"
#include "meshscope/shell/frameu.h"
#include "meshscope/shell/mesu.h"
#include "meshscope/shell/modelu.h"
#include "meshscope/shell/modelwatch.h"
#include "meshscope/shell/preferences.h"
#include "meshscope/shell/propertiesu.h"
#include "meshscope/shell/settings.h"
#include "meshscope/shell/startup.h"
#include "meshscope/shell/windows.h"
#include "meshscope/view/viewu.h"
#include "mvm/models.h"

namespace {

namespace fs = std::filesystem;

// One still square per frame name, 40 units, facing the Front preset, with
// the given skins.
std::vector<uint8_t> LiveModel(const std::vector<std::string>& frames,
                               const std::vector<std::string>& skins = {"models/live/skin.wal"})
{
    MvmBuilder b;
    b.Version(2);
    for (const std::string& skin : skins)
        b.Skin(skin);
    for (const std::string& name : frames)
        b.Frame(name, {1, 1, 1}, {0, -20, -20}, {{0, 0, 0, 0}, {0, 40, 0, 0}, {0, 0, 40, 0}, {0, 40, 40, 0}});
    b.Strip(0, {{0, 0.f, 0.f}, {1, 1.f, 0.f}, {2, 0.f, 1.f}, {3, 1.f, 1.f}});
    b.Strip(0, {{1, 1.f, 0.f}, {0, 0.f, 0.f}, {3, 1.f, 1.f}, {2, 0.f, 1.f}});
    b.End();
    return b.Bytes();
}

std::vector<uint8_t> RedTga(int side)
{
    return MakeTga(TrueColorTga(side, side, 24, false, [](int, int) { return 0xFFFF0000u; }));
}

// How an exporter or an editor saves: a new file renamed over the old one.
void ReplaceByRename(const std::string& path, const std::vector<uint8_t>& bytes)
{
    const std::string temp = path + ".part";
    WriteBytes(temp, bytes);
    fs::rename(temp, path);
}

} // namespace

class ReloadTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TMainForm> main_;
    std::vector<QString> boxes_;
    QStringList dialogAnswers_;
    QStringList skinAnswers_;
    std::string dataDir_, model_;

    TFrameForm* Frames() const { return Windows().frameForm; }
    TSkinForm* Skins() const { return Windows().skinForm; }
    QStringList Log() const { return Windows().messageForm->Lines(); }

    QStringList LogLinesStarting(const QString& start) const
    {
        QStringList lines;
        for (const QString& line : Log())
            if (line.startsWith(start))
                lines << line;
        return lines;
    }
    int Reloads() const { return int(LogLinesStarting(QStringLiteral("reloaded:")).size()); }
    int Failures() const { return int(LogLinesStarting(QStringLiteral("reload failed:")).size()); }
    QString LastReload() const
    {
        const QStringList lines = LogLinesStarting(QStringLiteral("reloaded:"));
        return lines.isEmpty() ? QString() : lines.last();
    }

    void Open(const std::string& path)
    {
        dialogAnswers_ << QString::fromStdString(path);
        main_->OpenModel1Click();
    }

    void Watch()
    {
        if (!main_->ReloadOnChange1->isChecked())
            main_->ReloadOnChange1->trigger();
        QVERIFY(main_->ReloadOnChange1->isChecked());
    }

private slots:
    void initTestCase()
    {
        QApplication::setQuitOnLastWindowClosed(false);
        SetMessageHook([this](const QString&, const QString& text) { boxes_.push_back(text); });
        SetOpenModelDialog([this](QWidget*, const QString&) {
            return dialogAnswers_.isEmpty() ? QString() : dialogAnswers_.takeFirst();
        });
        SetSkinOpenDialogHook([this](TSkinForm&) { return skinAnswers_.isEmpty() ? QString() : skinAnswers_.takeFirst(); });
    }

    void init()
    {
        dataDir_ = ScratchDir("data");
        fs::create_directories(dataDir_ + "/models/live");
        WriteBytes(dataDir_ + "/models/live/skin.tga", RedTga(8));
        model_ = dataDir_ + "/live.mvm";
        WriteBytes(model_, LiveModel({"stand1", "stand2", "run1", "run2", "run3", "run4", "stand3"}));
        WriteViewerSettingsFor(dataDir_);
        Preferences().clear();
        Preferences().sync();
        boxes_.clear();
        dialogAnswers_.clear();
        skinAnswers_.clear();
        ResetViewerState();
        main_ = std::make_unique<TMainForm>();
        main_->showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(main_.get()));
    }

    void cleanup() { main_.reset(); }

    void newOptionsStartOffAndAreRemembered()
    {
        QVERIFY(!main_->ReloadOnChange1->isChecked());
        for (QAction* aid : main_->Show1->actions())
            QVERIFY2(!aid->isChecked(), qPrintable(aid->text()));
        QVERIFY(!ShownAids.Any());
        QVERIFY(!main_->Reload1->isEnabled());
        QVERIFY(!main_->Properties1->isEnabled());

        main_->ReloadOnChange1->trigger();
        main_->ShowBox1->trigger();
        main_->ShowGrid1->trigger();
        QVERIFY(ShownAids.box && ShownAids.grid && !ShownAids.wireframe);
        main_.reset();
        Preferences().sync();
        const QSettings file(PreferencesFilePath(), QSettings::IniFormat);
        QCOMPARE(file.value("View/ReloadOnChange").toBool(), true);
        QCOMPARE(file.value("View/ShowBoundingBox").toBool(), true);
        QCOMPARE(file.value("View/ShowGrid").toBool(), true);
        QCOMPARE(file.value("View/ShowWireframe").toBool(), false);
        // Nothing of it in the settings file shared with other viewers.
        QCOMPARE(ReadText(SettingsFilePath()).find("Reload"), std::string::npos);

        main_ = std::make_unique<TMainForm>();
        QVERIFY(main_->ReloadOnChange1->isChecked());
        QVERIFY(main_->ShowBox1->isChecked() && main_->ShowGrid1->isChecked() && !main_->ShowAxes1->isChecked());
        QCOMPARE(ShownAids, (InspectionAids{.box = true, .grid = true}));
    }

    void watchOnTheCommandLineIsForThisRun()
    {
        ViewerOptions options;
        options.watch = true;
        options.modelPath = model_;
        ApplyWindowOptions(*main_, options);
        QVERIFY(main_->ReloadOnChange1->isChecked());
        QVERIFY(!Preferences().contains("View/ReloadOnChange"));
        QTRY_COMPARE(Model.numFrames, 7);
        QVERIFY(main_->ModelWatch->Files().contains(QString::fromStdString(model_)));
        WriteBytes(model_, LiveModel({"a1"}));
        QTRY_COMPARE_WITH_TIMEOUT(Reloads(), 1, 5000);
    }

    void replacedByRenameKeepsFrameSequenceAndCamera()
    {
        Watch();
        Open(model_);
        QCOMPARE(Model.numFrames, 7);
        QVERIFY(main_->Reload1->isEnabled());
        const QString caption = main_->windowTitle();
        // The "run (4)" sequence, its third frame, a camera of the user's own.
        Frames()->SequenceBoxChange(2);
        QCOMPARE(Frames()->SequenceBox->currentText(), QStringLiteral("run (4)"));
        CurrentFrame = 4;
        Angle1 = 33;
        Angle2 = 12;
        Zoom = 55;
        ViewHeight = 3;
        ViewCentre = {1, 2, 3};

        // The export drops a frame before the sequence and adds one to it.
        ReplaceByRename(model_, LiveModel({"stand1", "run1", "run2", "run3", "run4", "run5"}));
        QTRY_COMPARE_WITH_TIMEOUT(Reloads(), 1, 5000);
        QCOMPARE(LastReload(), QStringLiteral("reloaded: 6 frames (was 7), 1 skin"));
        QCOMPARE(Model.numFrames, 6);
        QCOMPARE(CurrentFrame, 3);  // run3, found by its name
        QCOMPARE(Frames()->SequenceBox->currentText(), QStringLiteral("run (5)"));
        QCOMPARE(Frames()->ListBox1->count(), 5);
        QCOMPARE(Playback.chosen, 1);
        QCOMPARE(Angle1, 33.0f);
        QCOMPARE(Angle2, 12.0f);
        QCOMPARE(Zoom, 55.0f);
        QCOMPARE(ViewHeight, 3.0f);
        QCOMPARE(ViewCentre, (std::array<float, 3>{1, 2, 3}));
        QCOMPARE(main_->windowTitle(), caption);
        QVERIFY(SkinOrigins().at(0).kind == SkinOrigin::Kind::Loose);
        QVERIFY(boxes_.empty());

        // The next rename is followed too; this one loses the sequence.
        ReplaceByRename(model_, LiveModel({"walk1", "walk2"}));
        QTRY_COMPARE_WITH_TIMEOUT(Reloads(), 2, 5000);
        QCOMPARE(LastReload(), QStringLiteral("reloaded: 2 frames (was 6), 1 skin"));
        QCOMPARE(Frames()->SequenceBox->currentIndex(), 0);
        QCOMPARE(Playback.chosen, -1);
        QCOMPARE(CurrentFrame, 0);

        // Caught half written: the model on show stays, one line says so.
        const std::vector<uint8_t> whole = LiveModel({"walk1", "walk2", "walk3"});
        WriteBytes(model_, std::vector<uint8_t>(whole.begin(), whole.begin() + 120));
        QTRY_COMPARE_WITH_TIMEOUT(Failures(), 1, 5000);
        QVERIFY2(LogLinesStarting("reload failed:").last().contains("Read beyond end of file"),
                 qPrintable(LogLinesStarting("reload failed:").last()));
        QCOMPARE(Model.numFrames, 2);
        QCOMPARE(Frames()->ListBox1->count(), 2);
        QVERIFY(boxes_.empty());
        // The rest of it: the next change reads it whole.
        WriteBytes(model_, whole);
        QTRY_COMPARE_WITH_TIMEOUT(Reloads(), 3, 5000);
        QCOMPARE(LastReload(), QStringLiteral("reloaded: 3 frames (was 2), 1 skin"));
        QCOMPARE(Model.numFrames, 3);

        // A wrong version is a failed reload, not an error box.
        std::vector<uint8_t> wrong = whole;
        wrong[4] = 7;
        ReplaceByRename(model_, wrong);
        QTRY_COMPARE_WITH_TIMEOUT(Failures(), 2, 5000);
        QVERIFY(LogLinesStarting("reload failed:").last().contains("Wrong model version: 7"));
        QVERIFY(boxes_.empty());
        QCOMPARE(Model.numFrames, 3);
        QCOMPARE(Reloads(), 3);
        // The file that the failed rename put there is followed as well:
        // written in place, which only a watch on the file itself sees.
        WriteBytes(model_, LiveModel({"walk1"}));
        QTRY_COMPARE_WITH_TIMEOUT(Reloads(), 4, 5000);
        QCOMPARE(LastReload(), QStringLiteral("reloaded: 1 frame (was 3), 1 skin"));
    }

    void aReloadWritesOneLineOnly()
    {
        Open(model_);
        const qsizetype before = Log().size();
        QVERIFY(main_->Reload1Click());
        QCOMPARE(Log().size(), before + 1);
        QCOMPARE(Log().last(), QStringLiteral("reloaded: 7 frames, 1 skin"));
    }

    void aBurstOfWritesReloadsOnce()
    {
        Watch();
        Open(model_);
        // A second to be still, so that a slow machine still writes the
        // burst inside it.
        main_->ModelWatch->Settle->setInterval(1000);
        for (int i = 1; i <= 6; ++i) {
            std::vector<std::string> frames(size_t(i), "f");
            WriteBytes(model_, LiveModel(frames));
            QTest::qWait(60);
        }
        QTRY_COMPARE_WITH_TIMEOUT(Reloads(), 1, 8000);
        QCOMPARE(LastReload(), QStringLiteral("reloaded: 6 frames (was 7), 1 skin"));
        QTest::qWait(2000);
        QCOMPARE(Reloads(), 1);
        QCOMPARE(Failures(), 0);
    }

    void playbackStaysAsItWas()
    {
        Watch();
        Open(model_);
        main_->Animate1->trigger();
        QVERIFY(main_->Timer1->isActive());
        ReplaceByRename(model_, LiveModel({"stand1", "stand2"}));
        QTRY_COMPARE_WITH_TIMEOUT(Reloads(), 1, 5000);
        QVERIFY(main_->Animate1->isChecked());
        QVERIFY(main_->Timer1->isActive());
        main_->Animate1->trigger();
        ReplaceByRename(model_, LiveModel({"stand1", "stand2", "stand3"}));
        QTRY_COMPARE_WITH_TIMEOUT(Reloads(), 2, 5000);
        QVERIFY(!main_->Animate1->isChecked());
        QVERIFY(!main_->Timer1->isActive());
    }

    void skinFilesAndCustomSkinsAreFollowedAndKept()
    {
        Watch();
        Open(model_);
        QVERIFY(main_->ModelWatch->Files().contains(QString::fromStdString(dataDir_ + "/models/live/skin.tga")));
        // The loose skin picture changes: the model is read again.
        WriteBytes(dataDir_ + "/models/live/skin.tga", RedTga(16));
        QTRY_COMPARE_WITH_TIMEOUT(Reloads(), 1, 5000);
        QCOMPARE(SkinOrigins().at(0).width, 16);

        // A picture of the user's own in slot 0 stays over a reload, and
        // its own changes reload too.
        const std::string custom = ScratchDir("pictures") + "/mine.bmp";
        WriteBytes(custom, MakeBmp24(4, 4, std::vector<uint32_t>(16, 0x00FF00)));
        skinAnswers_ << QString::fromStdString(custom);
        Skins()->ListBox1->setCurrentRow(0);
        Skins()->BitBtn2Click();
        QCOMPARE(Skins()->ListBox1->item(0)->text(), QString::fromStdString(custom));
        const uint32_t customTexture = Model.skinTextures[0];
        ReplaceByRename(model_, LiveModel({"stand1"}));
        QTRY_COMPARE_WITH_TIMEOUT(Reloads(), 2, 5000);
        QVERIFY(SkinOrigins().at(0).kind == SkinOrigin::Kind::Custom);
        QCOMPARE(SkinOrigins().at(0).file, custom);
        QCOMPARE(Skins()->ListBox1->item(0)->text(), QString::fromStdString(custom));
        QVERIFY(Model.skinTextures[0] != 0);
        WriteBytes(custom, MakeBmp24(8, 8, std::vector<uint32_t>(64, 0x0000FF)));
        QTRY_COMPARE_WITH_TIMEOUT(Reloads(), 3, 5000);
        QCOMPARE(SkinOrigins().at(0).width, 8);
        (void)customTexture;

        // A skin the data directory lacks is watched for where it would be.
        ReplaceByRename(model_, LiveModel({"stand1"}, {"models/live/skin.wal", "models/live/later.wal"}));
        QTRY_COMPARE_WITH_TIMEOUT(Reloads(), 4, 5000);
        QCOMPARE(LastReload(), QStringLiteral("reloaded: 1 frame, 2 skins (was 1), 1 missing (was 0)"));
        WriteBytes(dataDir_ + "/models/live/later.tga", RedTga(4));
        QTRY_COMPARE_WITH_TIMEOUT(Reloads(), 5, 5000);
        QCOMPARE(LastReload(), QStringLiteral("reloaded: 1 frame, 2 skins, 0 missing (was 1)"));

        // The second skin chosen in the list, and then taken out of the model.
        CurrentSkin = 1;
        ReplaceByRename(model_, LiveModel({"stand1"}));
        QTRY_COMPARE_WITH_TIMEOUT(Reloads(), 6, 5000);
        QCOMPARE(LastReload(), QStringLiteral("reloaded: 1 frame, 1 skin (was 2)"));
        QCOMPARE(CurrentSkin, 0);
        QCOMPARE(Skins()->ListBox1->count(), 1);
    }

    void withoutReloadOnChangeOnlyF5Reloads()
    {
        Open(model_);
        WriteBytes(model_, LiveModel({"a1", "a2"}));
        QTest::qWait(TModelWatch::kSettleMs + 700);
        QCOMPARE(Reloads(), 0);
        QCOMPARE(Model.numFrames, 7);
        // F5 in the view, as the menu's shortcut.
        QTest::keyClick(Windows().viewForm->GLView, Qt::Key_F5);
        QTRY_COMPARE_WITH_TIMEOUT(Reloads(), 1, 3000);
        QCOMPARE(Model.numFrames, 2);
        QTest::qWait(200);
        QCOMPARE(Reloads(), 1);
        // Unticking stops the watch at once.
        Watch();
        main_->ReloadOnChange1->trigger();
        QVERIFY(main_->ModelWatch->Files().isEmpty());
    }

    void packageEntriesAndThreeDFilesAreReadAgain()
    {
        Watch();
        // An entry of a package, opened as the Packages window opens it.
        const std::string pak = dataDir_ + "/pak1.pak";
        PakBuilder().Add("models/p/tris.mvm", LiveModel({"p1"})).Write(pak);
        const std::string copy = ScratchDir("extracted") + "/qortemp.mvm";
        WriteBytes(copy, LiveModel({"p1"}));
        main_->OpenModelFile(QString::fromStdString(copy), QStringLiteral("pak1.pak:models/p/tris.mvm"));
        QCOMPARE(Model.numFrames, 1);
        QVERIFY(main_->ModelWatch->Files().contains(QString::fromStdString(pak)));
        // The copy in the temporary folder is overwritten by other work.
        WriteBytes(copy, LiveModel({"other1", "other2", "other3", "other4"}));
        ReplaceByRename(pak, PakBuilder().AddCompressed("models/p/tris.mvm", LiveModel({"p1", "p2", "p3"})).Bytes());
        QTRY_COMPARE_WITH_TIMEOUT(Reloads(), 1, 5000);
        QCOMPARE(LastReload(), QStringLiteral("reloaded: 3 frames (was 1), 1 skin"));
        QCOMPARE(main_->windowTitle(), QStringLiteral("Model viewer [pak1.pak:models/p/tris.mvm]"));
        // A package that lost the entry: the model on show stays.
        ReplaceByRename(pak, PakBuilder().Add("models/p/other.mvm", LiveModel({"p1"})).Bytes());
        QTRY_COMPARE_WITH_TIMEOUT(Failures(), 1, 5000);
        QVERIFY(LogLinesStarting("reload failed:").last().contains("models/p/tris.mvm"));
        QCOMPARE(Model.numFrames, 3);

        // A 3D file is built again.
        const std::string obj = ScratchDir("obj") + "/sheet.obj";
        WriteText(obj, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
        Open(obj);
        QCOMPARE(Model.numTriangles, 1);
        WriteText(obj, "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nf 1 2 3\nf 2 4 3\n");
        QTRY_COMPARE_WITH_TIMEOUT(Reloads(), 2, 8000);
        QCOMPARE(Model.numTriangles, 2);
    }

    void propertiesShowWhatQormvmInfoPrintsWithEachSkinsPlace()
    {
        // Skin 0 loose (as a TGA), skin 1 in a package, skin 2 nowhere.
        PakBuilder().Add("models/live/packed.wal", BlankWal(4, 2)).Write(dataDir_ + "/pak1.pak");
        WriteBytes(model_, LiveModel({"stand1", "stand2", "run1"},
                                     {"models/live/skin.wal", "models/live/packed.wal", "models/live/gone.wal"}));
        Open(model_);
        QVERIFY(main_->Properties1->isEnabled());
        main_->Properties1->trigger();
        TPropertiesForm* form = main_->PropertiesForm;
        QVERIFY(form->isVisible());
        QVERIFY(form->Memo1->isReadOnly());
        QVERIFY(form->Memo1->textInteractionFlags() & Qt::TextSelectableByMouse);
        QVERIFY(form->Memo1->textInteractionFlags() & Qt::TextSelectableByKeyboard);

        const ProcessResult info = RunProgram({QOR_QORMVM_PATH, "info", model_});
        QCOMPARE(info.status, 0);
        const QStringList expected = QString::fromStdString(info.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const QStringList shown = form->Memo1->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const std::map<QString, QString> notes = {
            {"  0 models/live/skin.wal", ": 8 x 8, loose " + QString::fromStdString(dataDir_) + "/models/live/skin.tga"},
            {"  1 models/live/packed.wal", ": 4 x 2, in pak1.pak as models/live/packed.wal"},
            {"  2 models/live/gone.wal", ": missing"},
        };
        QCOMPARE(shown.size(), expected.size());
        int noted = 0;
        for (qsizetype i = 0; i < expected.size(); ++i) {
            const auto note = notes.find(expected[i]);
            if (note == notes.end()) {
                QCOMPARE(shown[i], expected[i]);
            } else {
                QCOMPARE(shown[i], expected[i] + note->second);
                ++noted;
            }
        }
        QCOMPARE(noted, 3);

        // Copy puts the whole text on the clipboard.
        form->CopyButton->click();
        QCOMPARE(QApplication::clipboard()->text(), form->Memo1->toPlainText());

        // A picture of the user's own, and a reload, show in the text.
        const std::string custom = ScratchDir("pictures") + "/mine.bmp";
        WriteBytes(custom, MakeBmp24(2, 2, std::vector<uint32_t>(4, 0x00FF00)));
        skinAnswers_ << QString::fromStdString(custom);
        Skins()->ListBox1->setCurrentRow(2);
        Skins()->BitBtn2Click();
        WriteBytes(model_, LiveModel({"stand1"}, {"models/live/skin.wal", "models/live/packed.wal", "models/live/gone.wal"}));
        QVERIFY(main_->Reload1Click());
        const QString text = form->Memo1->toPlainText();
        QVERIFY2(text.contains("\nframes: 1\n"), qPrintable(text));
        QVERIFY2(text.contains("  2 models/live/gone.wal: 2 x 2, custom picture " + QString::fromStdString(custom)),
                 qPrintable(text));

        // A 3D file's material picture stands in for a skin the data lacks.
        const std::string folder = ScratchDir("made");
        PngLayout png;
        png.width = png.height = 4;
        for (int i = 0; i < 16; ++i)
            png.samples.insert(png.samples.end(), {230, 20, 20});
        WriteBytes(folder + "/red.png", MakePng(png));
        WriteText(folder + "/red.mtl", "newmtl red\nmap_Kd red.png\n");
        WriteText(folder + "/made.obj", "mtllib red.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nusemtl red\n"
                                       "f 1/1 2/2 3/3\n");
        Open(folder + "/made.obj");
        QVERIFY2(form->Memo1->toPlainText().contains(": 4 x 4, stand-in from the 3D file"),
                 qPrintable(form->Memo1->toPlainText()));
    }
};

QTEST_MAIN(ReloadTest)
#include "reload_qtest.moc"
