// The settings file with the real viewer windows: first run, reading the
// places and ticks, and the exact file written at close.
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/errorbox.h"
#include "platform/ioerror.h"
#include "tests/support/testsupport.h"
#include "meshscope/gamedata/optu.h"
#include "meshscope/gamedata/qorwals.h"
#include "meshscope/gamedata/skinu.h"
#include "meshscope/shell/frameu.h"
#include "meshscope/shell/mesu.h"
#include "meshscope/shell/modelu.h"
#include "meshscope/shell/settings.h"
#include "meshscope/shell/windows.h"

namespace {

// Checks what reaches the windows from the settings file and what comes back from them. The
// fixture empties the settings folder, a test then writes a file or leaves none, and building a
// TMainForm reads it. A ModalWatcher has to be alive before that, since the Options dialog of a
// first run opens inside the constructor and would hold it. Results come from Windows() and from
// the file, whose text close() or SaveSettings() writes.
const QString kDefaultQorPath = "c:\\Program Files\\Qorvane\\data";

// Closes every modal window that appears while it lives and notes what it saw.
class ModalWatcher {
public:
    // An open modal dialog runs its own event loop and holds the code that opened it, so the test
    // body cannot close it. The timer still fires inside that loop, every 10 ms.
    ModalWatcher()
    {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this]() {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            Seen seen{modal->objectName(), QString()};
            // The cast is valid only for this form, and the path has to be read before close()
            // lets the caller go on.
            if (modal->objectName() == "TOptionsForm")
                seen.qorPath = static_cast<TOptionsForm*>(modal)->QorPath->text();
            seen.mainVisible = Windows().mainForm && Windows().mainForm->isVisible();
            seen_.push_back(seen);
            // A window that stayed open would be noted again at the next tick, so a count of one
            // also shows that it went at the first close.
            modal->close();
        });
        timer_.start();
    }
    struct Seen {
        QString name;
        QString qorPath;
        bool mainVisible = false;
    };
    const std::vector<Seen>& seen() const { return seen_; }

private:
    QTimer timer_;
    std::vector<Seen> seen_;
};

class Settings : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = SettingsFilePath();
        // Removes the whole folder, not just the file, so that a test which writes nothing starts
        // as a first run.
        std::filesystem::remove_all(std::filesystem::path(path).parent_path());
    }
    void WriteSettings(const std::string& text)
    {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
    }
    std::string FileText()
    {
        auto bytes = ReadBytes(path);
        return std::string(bytes.begin(), bytes.end());
    }
    // The order frame, skin, message is what the expected tables and the indexes in the tests rely
    // on; i must be 0 to 2.
    static QWidget* Tool(int i)
    {
        QWidget* tools[] = {Windows().frameForm, Windows().skinForm, Windows().messageForm};
        return tools[i];
    }
    std::string path;
};

} // namespace

TEST_F(Settings, FileLivesInTheUserConfigurationFolder)
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(path, std::string(config) + "/meshscope/qormdl.ini");
}

TEST_F(Settings, FirstRunShowsOptionsBeforeTheMainWindowAndHidesToolWindows)
{
    ModalWatcher watcher;
    TMainForm main;
    ASSERT_EQ(watcher.seen().size(), 1u);
    EXPECT_EQ(watcher.seen()[0].name, "TOptionsForm");
    EXPECT_EQ(watcher.seen()[0].qorPath, kDefaultQorPath);
    EXPECT_FALSE(watcher.seen()[0].mainVisible);

    EXPECT_EQ(Windows().optionsForm->QorPath->text(), kDefaultQorPath);
    EXPECT_EQ(main.OpenDialogFileName(), kDefaultQorPath);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(Tool(i)->isVisible()) << "tool window " << i;
    EXPECT_FALSE(main.Frames1->isChecked());
    EXPECT_FALSE(main.Skins1->isChecked());
    EXPECT_FALSE(main.Messages1->isChecked());
    EXPECT_FALSE(std::filesystem::exists(path));  // nothing is written at start
}

TEST_F(Settings, FileWithOnlyQorPathGivesDefaultPlacesWithoutDialog)
{
    WriteSettings("[Misc]\nQorPath=/games/qorvane/data\n");
    ModalWatcher watcher;
    TMainForm main;
    EXPECT_TRUE(watcher.seen().empty());
    EXPECT_EQ(Windows().optionsForm->QorPath->text(), "/games/qorvane/data");
    EXPECT_EQ(main.OpenDialogFileName(), "/games/qorvane/data");
    const QRect expected[] = {{0, 100, 170, 270}, {0, 300, 270, 145}, {0, 0, 260, 100}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Tool(i)->frameGeometry(), expected[i]) << "tool window " << i;
        EXPECT_FALSE(Tool(i)->isVisible());
    }
}

TEST_F(Settings, ValuesPlaceShowAndTickTheToolWindows)
{
    // Section and key names differ in case from the ones the viewer writes, and numbers come in
    // two hexadecimal forms.
    WriteSettings("[misc]\nqorpath=" + std::string(1100, 'd') +
                  "\n[FrameForm]\nLeft=0x20\nTop=$40\nwidth=bad\nheight=300\n"
                  "[MESSAGEFORM]\nvisible=1\nLeft=5\nTop=6\nWidth=400\nHeight=200\n");
    ModalWatcher watcher;
    TMainForm main;
    EXPECT_TRUE(watcher.seen().empty());
    // Of the 1100 letters 1023 are kept.
    EXPECT_EQ(Windows().optionsForm->QorPath->text(), QString(1023, 'd'));
    // 0x20 is 2 * 16 = 32 and $40 is 4 * 16 = 64; the bad width alone falls back, to 170, while
    // the height of 300 stands.
    EXPECT_EQ(Tool(0)->frameGeometry(), QRect(32, 64, 170, 300));  // malformed width: default
    EXPECT_FALSE(Tool(0)->isVisible());
    EXPECT_FALSE(main.Frames1->isChecked());
    EXPECT_FALSE(Tool(1)->isVisible());
    EXPECT_TRUE(Tool(2)->isVisible());
    EXPECT_TRUE(main.Messages1->isChecked());
    EXPECT_EQ(Tool(2)->frameGeometry(), QRect(5, 6, 400, 200));
}

TEST_F(Settings, CloseWritesTheExactFileAndKeepsUnknownKeys)
{
    WriteSettings("[Misc]\nQorPath=/old\nTheme=dark\n[FrameForm]\nVisible=1\n[Plugins]\nx=1\n");
    {
        ModalWatcher watcher;
        TMainForm main;
        main.show();
        Windows().optionsForm->QorPath->setText("/games/data");
        Tool(1)->setGeometry(40, 50, 300, 160);
        Tool(1)->show();
        // The file had Visible=1 for this window; hiding it must turn that into 0.
        Tool(0)->hide();
        EXPECT_TRUE(main.close());
    }
    // Theme stays in its own section after the viewer's key, Plugins comes after the tool windows,
    // and the untouched message window gets its default place.
    EXPECT_EQ(FileText(),
              "[Misc]\nQorPath=/games/data\nTheme=dark\n\n"
              "[FrameForm]\nLeft=0\nTop=100\nwidth=170\nheight=270\nVisible=0\n\n"
              "[SkinForm]\nLeft=40\nTop=50\nwidth=300\nheight=160\nVisible=1\n\n"
              "[Messageform]\nLeft=0\nTop=0\nwidth=260\nheight=100\nVisible=0\n\n"
              "[Plugins]\nx=1\n");
}

TEST_F(Settings, ReadOnlyFileRaisesAndKeepsItsContent)
{
    const std::string before = "[Misc]\nQorPath=/keep\n";
    WriteSettings(before);
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    ModalWatcher watcher;
    TMainForm main;
    main.show();
    Windows().optionsForm->QorPath->setText("/changed");
    try {
        main.SaveSettings();
        ADD_FAILURE() << "a read-only settings file was written";
    } catch (const QorError& e) {
        EXPECT_STREQ(e.what(), "File access denied");
    }
    // The refused save must not have truncated the file.
    EXPECT_EQ(FileText(), before);

    // Through the close box the error is shown and the window stays.
    QStringList errors;
    // The hook holds a reference to the local list, so it is taken out again before the list goes.
    SetMessageHook([&](const QString&, const QString& text) { errors << text; });
    EXPECT_FALSE(main.close());
    SetMessageHook({});
    EXPECT_EQ(errors, QStringList{"File access denied"});
    EXPECT_TRUE(main.isVisible());
    ::chmod(path.c_str(), 0644);
}

TEST_F(Settings, ADataDirectoryForTheRunIsUsedButNotStored)
{
    const std::string stored = "[Misc]\nQorPath=/stored/data\n";
    const std::string run = ScratchDir("run-data");
    struct Case {
        const char* what;
        bool firstRun;
        std::function<void()> duringRun;
        std::string saved;  // QorPath in the file written at close
    };
    const Case cases[] = {
        {"left alone: the stored directory is written back", false, [] {}, "/stored/data"},
        {"changed in the Options dialog: the change is kept", false,
         [] { Windows().optionsForm->QorPath->setText("/chosen"); }, "/chosen"},
        {"confirmed in the first-run dialog: kept like a typed one", true, [] {}, run},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The pass before left a file behind, and the first-run case needs none.
        std::filesystem::remove(path);
        if (!c.firstRun)
            WriteSettings(stored);
        // Set before the form is built, which then shows this path instead of the stored one.
        SetRunDataDirectory(run);
        {
            ModalWatcher watcher;
            TMainForm main;
            ASSERT_EQ(watcher.seen().size(), c.firstRun ? 1u : 0u);
            if (c.firstRun) {
                EXPECT_EQ(watcher.seen()[0].qorPath.toStdString(), run);
            }
            EXPECT_EQ(Windows().optionsForm->QorPath->text().toStdString(), run);
            EXPECT_EQ(DataDirectory(), run);
            EXPECT_EQ(main.OpenDialogFileName().toStdString(), run);  // the first open starts there
            main.show();
            c.duringRun();
            EXPECT_TRUE(main.close());
        }
        SetRunDataDirectory("");
        // The line break at the end makes the whole path match, not just its beginning.
        EXPECT_NE(FileText().find("[Misc]\nQorPath=" + c.saved + "\n"), std::string::npos) << FileText();
    }
    // The last case saved the run directory, so it is now the stored one; this check depends on
    // the order of the cases.
    EXPECT_EQ(StoredDataDirectory(), run);
    std::filesystem::remove(path);
    EXPECT_EQ(StoredDataDirectory(), kDefaultQorPath.toStdString());
}
