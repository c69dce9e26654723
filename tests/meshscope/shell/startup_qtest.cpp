// Models opened from anywhere: named on the command line, dropped from a file
// manager or chosen under File > Open recent, each opens as the menu's open
// dialog opens it; --animate ticks the animation, and --render draws the very
// picture that the window's view shows.
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QSettings>
#include <QUrl>
#include <QtTest>
#include <filesystem>
#include <memory>
#include <unistd.h>

#include "platform/errorbox.h"
#include "tests/support/mvmbuilder.h"
#include "tests/support/qtlists.h"
#include "tests/support/testsupport.h"
#include "tests/support/tgawriter.h"
#include "tests/support/viewerstart.h"
#include "mvm/models.h"
#include "meshscope/model/viewerstate.h"
#include "meshscope/shell/frameu.h"
#include "meshscope/shell/mesu.h"
#include "meshscope/shell/modelu.h"
#include "meshscope/shell/preferences.h"
#include "meshscope/shell/recentfiles.h"
#include "meshscope/shell/settings.h"
#include "meshscope/shell/startup.h"
#include "meshscope/shell/windows.h"
#include "meshscope/view/viewu.h"

namespace {

namespace fs = std::filesystem;

// Checks the ways into the viewer against one another, using one test object whose slots Qt Test
// runs in turn. initTestCase writes the skin, sky and model once and installs two hooks: messages
// are collected in boxes_, and the open dialog answers from dialogAnswers_. init builds a new main
// window over cleared state and cleanup destroys it. The slots then open models and read the
// caption, the log, the frame list and the global Model, waiting with QTRY where the opening
// happens in the event loop. The last slot compares the window's picture with one drawn by a
// separate process.
struct Box {
    QString title, text;
};

// A square of two triangles per frame, skin 0 a TGA of four colours; frame
// "low" sits lower than frame "high".
MvmBuilder SquareModel()
{
    MvmBuilder b;
    b.Version(2).Skin("models/s/quad.wal");
    b.Frame("low", {1, 1, 1}, {0, -40, -60}, {{0, 0, 0, 0}, {0, 80, 0, 0}, {0, 0, 80, 0}, {0, 80, 80, 0}});
    // The same four points as in "low"; only the -20 in place of -60 differs, which puts the
    // square 40 higher.
    b.Frame("high", {1, 1, 1}, {0, -40, -20}, {{0, 0, 0, 0}, {0, 80, 0, 0}, {0, 0, 80, 0}, {0, 80, 80, 0}});
    b.Strip(0, {{0, 0.f, 1.f}, {1, 1.f, 1.f}, {2, 0.f, 0.f}, {3, 1.f, 0.f}});
    // The same four points again with each pair swapped, which reverses the winding, so the square
    // has a face on both sides.
    b.Strip(0, {{1, 1.f, 1.f}, {0, 0.f, 1.f}, {3, 1.f, 0.f}, {2, 0.f, 0.f}});
    b.End();
    return b;
}

// The items of a menu as "text" or "(text)" when disabled, "-" for a separator.
QStringList MenuItems(const QMenu* menu)
{
    QStringList items;
    for (const QAction* a : menu->actions())
        items << (a->isSeparator() ? QStringLiteral("-") : a->isEnabled() ? a->text() : "(" + a->text() + ")");
    return items;
}

} // namespace

class StartupTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TMainForm> main_;
    std::vector<Box> boxes_;
    QStringList dialogAnswers_;
    std::string dataDir_;
    std::string modelPath_;

    // The lines from that index to the end; a caller notes the line count before the action it
    // wants to watch.
    QStringList NewLogLines(qsizetype from) const { return Windows().messageForm->Lines().mid(from); }

private slots:
    void initTestCase()
    {
        // Slots close and destroy the main window; without this, Qt would ask the application to
        // quit when the last window closes, and the later waits need a running event loop.
        QApplication::setQuitOnLastWindowClosed(false);
        dataDir_ = ScratchDir("startup-data");
        fs::create_directories(dataDir_ + "/models/s");
        fs::create_directories(dataDir_ + "/env/32bit");
        WriteBytes(dataDir_ + "/models/s/quad.tga", MakeTga(TrueColorTga(16, 16, 24, false, [](int x, int y) {
                       return QuadrantColor(x, y, 16, 16);
                   })));
        const uint32_t sides[] = {0xFF804000, 0xFF008040, 0xFF400080, 0xFF808000, 0xFF008080, 0xFF800080};
        int i = 0;
        for (const char* side : {"lf", "ft", "rt", "bk", "up", "dn"}) {
            const uint32_t color = sides[i++];
            WriteBytes(dataDir_ + "/env/32bit/e1m1" + side + ".tga",
                       MakeTga(TrueColorTga(8, 8, 24, false, [color](int, int) { return color; })));
        }
        modelPath_ = dataDir_ + "/square.mvm";
        SquareModel().WriteTo(modelPath_);
        SetMessageHook([this](const QString& title, const QString& text) { boxes_.push_back({title, text}); });
        SetOpenModelDialog([this](QWidget*, const QString&) {
            return dialogAnswers_.isEmpty() ? QString() : dialogAnswers_.takeFirst();
        });
    }

    void init()
    {
        // Has to come before the form is built: with no stored data directory the constructor
        // opens the modal Options dialog, and nothing here would close it.
        WriteViewerSettingsFor(dataDir_);
        boxes_.clear();
        // The model and the current frame are globals that outlive the window, so one slot's model
        // would otherwise still be there in the next.
        ResetViewerState();
        main_ = std::make_unique<TMainForm>();
        main_->showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(main_.get()));
    }

    void cleanup() { main_.reset(); }

    void aModelOnTheCommandLineOpensAsFromTheMenu()
    {
        // Through the menu first, to have its log lines and lists.
        qsizetype from = Windows().messageForm->Lines().size();
        // The menu's way gives the reference: its caption and log lines are what the command line
        // has to reproduce.
        dialogAnswers_ << QString::fromStdString(modelPath_);
        main_->OpenModel1Click();
        const QStringList menuLog = NewLogLines(from);
        const QString caption = main_->windowTitle();
        QCOMPARE(caption, QString::fromStdString("Model viewer [" + modelPath_ + "]"));

        // A relative path, from the data directory as working directory.
        const fs::path before = fs::current_path();
        fs::current_path(dataDir_);
        // Both forms name the same file as modelPath_; the second goes through models and back, so
        // that directory has to exist.
        for (const char* given : {"square.mvm", "./models/../square.mvm"}) {
            // Wipes the traces of the opening before, so the values checked below can only come
            // from this one.
            main_->setWindowTitle(QStringLiteral("Qorvane model viewer"));
            Windows().frameForm->ClearFrameList();
            main_->SetOpenDialogFileName(QString());
            from = Windows().messageForm->Lines().size();
            ViewerOptions options;
            options.modelPath = given;
            ApplyWindowOptions(*main_, options);
            // It opens once the event loop runs.
            QTRY_COMPARE(main_->windowTitle(), caption);
            QCOMPARE(NewLogLines(from), menuLog);
            QCOMPARE(ListLines(Windows().frameForm->ListBox1), (QStringList{"low", "high"}));
            QCOMPARE(main_->OpenDialogFileName().toStdString(), modelPath_);
            QVERIFY(Model.HasModel());
        }
        fs::current_path(before);
        QVERIFY(boxes_.empty());
    }

    // The box is waited for first, since the opening is delayed; the caption still being the start
    // one then shows that the failed load did not set it.
    void aMissingModelGivesTheErrorBoxAndOpensNothing()
    {
        ViewerOptions options;
        options.modelPath = dataDir_ + "/missing.mvm";
        ApplyWindowOptions(*main_, options);
        QTRY_COMPARE(boxes_.size(), size_t(1));
        QCOMPARE(boxes_[0].title, QCoreApplication::applicationName());
        QCOMPARE(boxes_[0].text, QStringLiteral("File not found"));
        QCOMPARE(main_->windowTitle(), QStringLiteral("Qorvane model viewer"));
        QVERIFY(!Model.HasModel());
        QVERIFY(main_->isVisible());
    }

    void animateStartsTheAnimation()
    {
        ViewerOptions options;
        options.animate = true;
        options.modelPath = modelPath_;
        ApplyWindowOptions(*main_, options);
        // Checked before any wait, so it shows that the animation starts at once and does not
        // depend on the model being loaded.
        QVERIFY(main_->Animate1->isChecked());
        QVERIFY(main_->Timer1->isActive());
        QTRY_VERIFY(Model.HasModel());
        // The model has frames 0 and 1, so 1 is reached only when the timer moves on; the polling
        // has to catch it once.
        QTRY_COMPARE(Windows().viewForm->Panels[0]->text(), QStringLiteral("Frame: 1"));
    }

    void droppedModelFilesOpen()
    {
        const std::string other = dataDir_ + "/dropped.MVM";
        SquareModel().WriteTo(other);
        struct Case {
            const char* what;
            QList<QUrl> urls;
            QString caption;  // after the drop; empty: the drop is refused
        };
        // The last case puts a picture before and another model after the wanted file, so simply
        // taking the first or the last would fail.
        const Case cases[] = {
            {"not a model", {QUrl::fromLocalFile(QString::fromStdString(dataDir_ + "/models/s/quad.tga"))}, {}},
            {"a model file that is gone", {QUrl::fromLocalFile(QString::fromStdString(dataDir_ + "/gone.mvm"))}, {}},
            {"not a local file", {QUrl(QStringLiteral("https://example.org/a.mvm"))}, {}},
            {"a model", {QUrl::fromLocalFile(QString::fromStdString(modelPath_))},
             QString::fromStdString("Model viewer [" + modelPath_ + "]")},
            {"the first model of many, whatever the case of its extension",
             {QUrl::fromLocalFile(QString::fromStdString(dataDir_ + "/models/s/quad.tga")),
              QUrl::fromLocalFile(QString::fromStdString(other)), QUrl::fromLocalFile(QString::fromStdString(modelPath_))},
             QString::fromStdString("Model viewer [" + other + "]")},
        };
        for (const Case& c : cases) {
            QMimeData data;
            data.setUrls(c.urls);
            const QPoint at = main_->rect().center();
            QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(main_.get(), &enter);
            QCOMPARE(enter.isAccepted(), !c.caption.isEmpty());
            // Qt sends no drop after a refused enter, so the refused cases end here.
            if (c.caption.isEmpty())
                continue;
            QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(main_.get(), &drop);
            QVERIFY(drop.isAccepted());
            QTRY_COMPARE(main_->windowTitle(), c.caption);
            QCOMPARE(ListLines(Windows().frameForm->ListBox1), (QStringList{"low", "high"}));
        }
        QVERIFY(boxes_.empty());
    }

    void openRecentListsTheLastModelsNewestFirst()
    {
        // The list is kept in a file, so models opened by earlier slots would still be in it.
        ClearRecentModels();
        // This call fills the menu, so it has to come before the items are read.
        main_->OpenRecent1Show();
        QCOMPARE(MenuItems(main_->OpenRecent1), (QStringList{"-", "(Clear list)"}));

        // Ten models opened, the third twice; a model that fails to load is no entry.
        const std::string folder = ScratchDir("recent & co");
        QStringList paths;
        for (int i = 0; i < 10; ++i) {
            paths << QString::fromStdString(folder + "/m" + std::to_string(i) + ".mvm");
            SquareModel().WriteTo(paths.last().toStdString());
        }
        auto cut = SquareModel().Bytes();
        cut.resize(90);
        const std::string broken = folder + "/broken.mvm";
        WriteBytes(broken, cut);
        for (const QString& path : paths)
            main_->OpenModelFile(path);
        // Opening the third again must move it to the front, not list it twice.
        main_->OpenModelFile(paths[2]);
        main_->OpenModelFile(QString::fromStdString(broken));
        QCOMPARE(boxes_.size(), size_t(1));
        // Removed after it was opened, so its entry stays but is disabled.
        fs::remove(paths[8].toStdString());

        main_->OpenRecent1Show();
        QStringList expected;
        // Opened were 0 to 9 and then 2 again, which gives 2, 9, 8, 7, 6, 5, 4, 3, 1, 0 from the
        // newest; eight entries are kept, so 1 and 0 drop out.
        for (int i : {2, 9, 8, 7, 6, 5, 4, 3})
            expected << (i == 8 ? "(" + paths[i] + ")" : paths[i]);
        // A single & in a menu text marks a shortcut key, so the one in the folder name has to
        // appear doubled.
        expected.replaceInStrings(QStringLiteral("&"), QStringLiteral("&&"));
        expected << "-" << "Clear list";
        QCOMPARE(MenuItems(main_->OpenRecent1), expected);

        // Kept in the preferences file, not in the settings file.
        QCOMPARE(QSettings(PreferencesFilePath(), QSettings::IniFormat).value("Recent/Models").toStringList().size(), 8);
        QVERIFY(main_->close());
        const auto settings = ReadBytes(SettingsFilePath());
        QVERIFY(std::string(settings.begin(), settings.end()).find("m2.mvm") == std::string::npos);

        // An item opens its model as the open dialog would, and comes first.
        main_->show();
        // Position 3, counted from 0 in 2, 9, 8, 7, is model 7.
        main_->OpenRecent1->actions().at(3)->trigger();
        QCOMPARE(main_->windowTitle(), "Model viewer [" + paths[7] + "]");
        QCOMPARE(main_->OpenDialogFileName(), paths[7]);
        QCOMPARE(RecentModels().first(), paths[7]);

        // Clear list empties it.
        main_->OpenRecent1Show();
        main_->OpenRecent1->actions().last()->trigger();
        main_->OpenRecent1Show();
        QCOMPARE(MenuItems(main_->OpenRecent1), (QStringList{"-", "(Clear list)"}));
        QVERIFY(RecentModels().isEmpty());
    }

    void renderDrawsWhatTheWindowShows()
    {
        struct Case {
            const char* what;
            QAction* preset;
            const char* view;
            const char* sky;
            int frame;
        };
        // The actions belong to the window that init has just built, so the table is made inside
        // the slot.
        const Case cases[] = {
            {"3D, plain", main_->N3d1, "3d", "none", 0},
            {"front, second frame", main_->Front1, "front", "none", 1},
            {"side, in a sky", main_->Side1, "side", "e1m1", 0},
        };
        main_->OpenModelFile(QString::fromStdString(modelPath_));
        const std::string out = ScratchDir("startup-render") + "/view.png";
        for (const Case& c : cases) {
            c.preset->trigger();
            main_->black1Click(QString::fromLatin1(c.sky));
            CurrentFrame = c.frame;
            const QImage shown = Windows().viewForm->GLView->grabFramebuffer().convertToFormat(QImage::Format_RGB888);
            // Taken from the grabbed picture and not from the widget, because a framebuffer is
            // measured in device pixels.
            const std::string size = std::to_string(shown.width()) + "x" + std::to_string(shown.height());
            const ProcessResult r = RunProgram({QOR_MESHSCOPE_PATH, "--render", out, "--size", size, "--view", c.view,
                                                "--sky", c.sky, "--frame", std::to_string(c.frame), "--data", dataDir_,
                                                modelPath_},
                                               {"DISPLAY"});
            QVERIFY2(r.status == 0, r.err.c_str());
            const QImage rendered = QImage(QString::fromStdString(out)).convertToFormat(QImage::Format_RGB888);
            QCOMPARE(rendered.size(), shown.size());
            // The same code on the same rasterizer; a rounding step of one
            // level in a filtered texel is all that may differ.
            int differing = 0, far = 0;
            for (int y = 0; y < shown.height(); ++y) {
                for (int x = 0; x < shown.width(); ++x) {
                    const QColor a = shown.pixelColor(x, y), b = rendered.pixelColor(x, y);
                    // The largest difference among the three channels: 10, 20, 30 against 10, 21,
                    // 28 gives 2, which counts as differing but not as far.
                    const int most = std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                                               std::abs(a.blue() - b.blue())});
                    differing += most > 0;
                    far += most > 2;
                }
            }
            // At 800 by 600 there are 480000 pixels, so fewer than 480 may differ at all and none
            // by more than 2.
            QVERIFY2(far == 0 && differing * 1000 < shown.width() * shown.height(),
                     qPrintable(QStringLiteral("%1: %2 pixels differ, %3 by more than 2")
                                    .arg(QString::fromLatin1(c.what))
                                    .arg(differing)
                                    .arg(far)));
        }
    }
};

QTEST_MAIN(StartupTest)
#include "startup_qtest.moc"
