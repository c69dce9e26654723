// The "Packages" window as a user meets it in the viewer: File > Browse
// packages..., the table and its marks, the filter, double-clicks that open a
// model or start qorwal, "Extract..." with its progress dialog, and the
// window's place in the preferences.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QTableView>
#include <QTimer>
#include <QtTest>
#include <filesystem>
#include <memory>
#include <set>

#include "platform/errorbox.h"
#include "platform/fileio.h"
#include "platform/process.h"
#include "platform/tempdir.h"
#include "tests/support/mvmbuilder.h"
#include "tests/support/pakbuilder.h"
#include "tests/support/testsupport.h"
#include "meshscope/gamedata/paku.h"
#include "meshscope/gamedata/qorwals.h"
#include "meshscope/shell/frameu.h"
#include "meshscope/shell/modelu.h"
#include "meshscope/shell/preferences.h"
#include "meshscope/shell/settings.h"
#include "meshscope/shell/windows.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// Takes the characters only, without a terminating zero, so an entry made from "t" is one byte
// long.
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Builds a model with one frame and a single triangle. The frame name is its fingerprint: the
// tests read it back from ListBox1 to tell which of several copies the viewer really loaded.
std::vector<uint8_t> OneFrameModel(const std::string& frameName)
{
    MvmBuilder b;
    b.Version(2).Skin("models/none/skin.wal");
    b.Frame(frameName, {1, 1, 1}, {0, 0, 0}, {{0, 0, 0, 0}, {10, 0, 0, 0}, {0, 10, 0, 0}});
    b.Strip(0, {{0, 0.f, 0.f}, {1, 1.f, 0.f}, {2, 0.f, 1.f}});
    b.End();
    return b.Bytes();
}

// Every regular file below a folder, by its path relative to it.
std::map<std::string, Bytes> Tree(const std::string& root)
{
    // A map is ordered by path, so a test can compare the whole tree with a literal whatever order
    // the directory walk returns. Paths use "/" on every platform.
    std::map<std::string, Bytes> files;
    // The iterator throws when the root does not exist, so a call also demands that the extraction
    // made the folder.
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file())
            files[fs::relative(e.path(), root).generic_string()] = ReadBytes(e.path().string());
    return files;
}

// Gives each test an empty data folder, a settings file that points to it, and hooks in place of
// message boxes, started programs and the folder dialog. A test writes its packages first, then
// calls Start(), then opens the window through the menu action; what the hooks receive collects in
// the fields below.
class Packages : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Several tests close or delete the main window in one process. Without this, the last
        // window closing would ask the shared application to quit and could disturb the event
        // loops of later tests.
        QApplication::setQuitOnLastWindowClosed(false);
        dir_ = ScratchDir("packages");
        data_ = dir_ + "/data";
        fs::create_directories(data_);
        const std::string settings = SettingsFilePath();
        // The whole folder goes, not just the settings file, so nothing that an earlier test left
        // beside it can show up here. It is made again for the file written below.
        fs::remove_all(fs::path(settings).parent_path());
        fs::create_directories(fs::path(settings).parent_path());
        const std::string text = "[Misc]\nQorPath=" + data_ + "\n";
        WriteBytes(settings, Bytes(text.begin(), text.end()));
        // Comes after the folder is emptied, so that values read before that are not carried into
        // this test.
        ReopenPreferences();
        // The hooks capture this, so they must not outlive the fixture; TearDown replaces them
        // with empty ones.
        SetMessageHook([this](const QString&, const QString& text) { boxes_ << text; });
        // Records the program as element 0 and its arguments after it. Returning true reports a
        // successful start although no process runs.
        SetStartHook([this](const QString& program, const QStringList& args) {
            starts_.push_back(QStringList{program} + args);
            return true;
        });
        // Reads folderAnswer_ when the dialog would open, so a test can change the answer between
        // two extractions.
        SetPakFolderDialog([this](QWidget*) { return folderAnswer_; });
    }
    void TearDown() override
    {
        // The windows go first, while the hooks are still set: a message shown during their
        // destruction then lands in boxes_ instead of opening a real box that waits for a click.
        main_.reset();
        SetMessageHook({});
        SetStartHook({});
        SetPakFolderDialog({});
        ReopenPreferences();
    }

    void Start()
    {
        // The new form is constructed before the assignment deletes an old one. A test that starts
        // twice therefore resets main_ itself first, or two main windows would exist at once.
        main_ = std::make_unique<TMainForm>();
        main_->show();
    }
    // Looks the window up at each call, because a second Start() brings a new one. The tests use
    // it only after Start().
    TPakForm* Form() const { return Windows().pakForm; }
    void Pak(int n, const PakBuilder& b) { b.Write(data_ + "/pak" + std::to_string(n) + ".pak"); }

    // Reads through the model the view shows, so the rows come filtered and sorted as the user
    // sees them, not in package order.
    QStringList Cells(int column) const
    {
        QStringList cells;
        auto* model = Form()->EntryTable->model();
        for (int row = 0; row < model->rowCount(); ++row)
            cells << model->index(row, column).data().toString();
        return cells;
    }
    // Needs the package as well as the name, since one game path can be listed from several
    // packages. Within one package the first match wins. An entry that is absent or filtered out
    // gives an invalid index, and an index is not to be kept across a change of filter or sorting.
    QModelIndex RowIndex(const QString& name, const QString& package) const
    {
        auto* model = Form()->EntryTable->model();
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->index(row, 0).data().toString() == name && model->index(row, 2).data().toString() == package)
                return model->index(row, 0);
        return {};
    }

    std::string dir_, data_;
    std::unique_ptr<TMainForm> main_;
    // Not cleared during a test, so a check of boxes_ covers each message since SetUp, not only
    // those of the last step.
    QStringList boxes_;
    std::vector<QStringList> starts_;
    QString folderAnswer_;
};

} // namespace

// Package 3 is missing, so the numbering stops after pak2 and the entry of pak4 must not appear.
// That leaves 4 + 3 = 7 rows, whose positions the cases below rely on.
TEST_F(Packages, TheFileMenuOpensTheWindowOnEveryEntryOfEveryPackage)
{
    Pak(1, PakBuilder().Add("models/a/a.mvm", OneFrameModel("a")).Add("skins/s.wal", BlankWal(8, 8)).Add("dup", Text("1")).Add("dup", Text("1 again")));
    // Each entry here has its own part: s.wal is hidden by pak1, loose.tga by the file written
    // below, and big is compressed to show which size the table gives.
    Pak(2, PakBuilder().Add("skins/s.wal", Text("hidden")).Add("loose.tga", Text("packed")).AddCompressed("big", Bytes(70000, 1)));
    Pak(4, PakBuilder().Add("after a gap", Text("x")));
    WriteBytes(data_ + "/loose.tga", Text("loose"));
    Start();

    QStringList items;
    // Takes the first menu of the bar as the File menu and writes separators as "-", so that a
    // moved or missing separator fails too.
    for (QAction* a : main_->menuBar()->actions().first()->menu()->actions())
        items << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(items, (QStringList{"Open model...", "Open recent", "Reload", "Browse packages...", "Export model...",
                                  "Save model as...", "Save picture...", "Copy picture", "-", "Properties...", "-",
                                  "Exit"}));
    // The window already exists before it is asked for, but hidden, as the fresh preferences hold
    // no visible state.
    EXPECT_FALSE(Form()->isVisible());

    main_->BrowsePackages1->trigger();
    ASSERT_TRUE(Form()->isVisible());
    EXPECT_EQ(Form()->windowTitle(), "Packages");
    EXPECT_EQ(Form()->EntryTable->accessibleName(), "Packages");
    EXPECT_EQ(Form()->FilterEdit->accessibleName(), "Filter");
    auto* model = Form()->EntryTable->model();
    EXPECT_EQ((QStringList{model->headerData(0, Qt::Horizontal).toString(), model->headerData(1, Qt::Horizontal).toString(),
                           model->headerData(2, Qt::Horizontal).toString()}),
              (QStringList{"Name", "Size", "Package"}));
    EXPECT_EQ(Cells(0), (QStringList{"models/a/a.mvm", "skins/s.wal", "dup", "dup", "skins/s.wal", "loose.tga", "big"}));
    // Row 6 is "big". The Size column gives the unpacked length, 70000, not the bytes it takes in
    // the package.
    EXPECT_EQ(Cells(1)[6], "70000");
    EXPECT_EQ(Cells(2), (QStringList{"pak1.pak", "pak1.pak", "pak1.pak", "pak1.pak", "pak2.pak", "pak2.pak", "pak2.pak"}));

    // Marks on the entries the lookups pass by, with the reason as a tip.
    struct Case {
        int row;
        PakEntryMark mark;
        QString tip;
    } cases[] = {
        {1, PakEntryMark::Used, ""},
        {3, PakEntryMark::Shadowed, "Not used: an earlier entry of pak1.pak has this name"},
        {4, PakEntryMark::Shadowed, "Not used: pak1.pak holds this name too"},
        {5, PakEntryMark::LooseOverrides,
         "Not used: the loose file " + QString::fromStdString(data_) + "/loose.tga is found first"},
    };
    // An entry in use has neither tip nor icon; an unused one has both. Row 3 is hidden within its
    // own package and row 4 by another one, which gives two different wordings.
    for (const auto& c : cases) {
        const QModelIndex index = model->index(c.row, 0);
        EXPECT_EQ(index.data(kPakMarkRole).toInt(), int(c.mark)) << c.row;
        EXPECT_EQ(index.data(Qt::ToolTipRole).toString(), c.tip) << c.row;
        EXPECT_EQ(index.data(Qt::DecorationRole).isNull(), c.mark == PakEntryMark::Used) << c.row;
    }
    // Entries that are not used count as well.
    EXPECT_EQ(Form()->StatusLabel->text(), "7 entries in 2 packages");
}

TEST_F(Packages, TheFilterNarrowsByTextOrMask)
{
    PakBuilder many;
    // Tex<k> lies in set<k % 7>, which decides the rows expected below: 2999 = 7 * 428 + 3 puts
    // Tex2999 in set3, and of Tex10 to Tex19 only Tex13 is in set6. With the five demo entries
    // there are 3005.
    for (int k = 0; k < 3000; ++k)
        many.Add("textures/set" + std::to_string(k % 7) + "/Tex" + std::to_string(k) + ".wal", Text("t"));
    many.Add("models/demo/demo.mvm", Text("m")).Add("models/demo/sub/deep.wal", Text("d")).Add("models/demo/skin.WAL", Text("s"));
    many.Add("models/demo/skin.tga", Text("p")).Add("models/demo/sub/face.TGA", Text("f"));
    Pak(1, many);
    Start();
    main_->BrowsePackages1->trigger();
    struct Case {
        const char* filter;
        int rows;
        // A null pointer goes with 0 rows, where there is no first cell to compare.
        const char* first;
    } cases[] = {
        {"", 3005, "textures/set0/Tex0.wal"},
        {"tex2999", 1, "textures/set3/Tex2999.wal"},  // any case
        {"DEMO", 5, "models/demo/demo.mvm"},
        {"models/*/*.wal", 1, "models/demo/skin.WAL"},  // a mask's star stays in its folder
        {"models/*/*/*", 2, "models/demo/sub/deep.wal"},
        {"textures/set6/tex1?.wal", 1, "textures/set6/Tex13.wal"},
        // A mask without "/" is for file names, in every folder.
        {"*.tga", 2, "models/demo/skin.tga"},
        {"tex299[5-7].wal", 3, "textures/set6/Tex2995.wal"},
        {"[!t]*", 5, "models/demo/demo.mvm"},
        {"*/*.tga", 0, nullptr},  // with "/" the whole path again
        {"nothing like it", 0, nullptr},
    };
    for (const auto& c : cases) {
        Form()->FilterEdit->setText(QString::fromLatin1(c.filter));  // as the user types
        // Has to be an ASSERT: with no rows, first() below would be called on an empty list.
        ASSERT_EQ(Form()->EntryTable->model()->rowCount(), c.rows) << c.filter;
        if (c.first) {
            EXPECT_EQ(Cells(0).first(), c.first) << c.filter;
        }
    }
    // Still the state of the last case, which matches nothing. The count of shown rows appears
    // only with a filter; compare "7 entries in 2 packages" above.
    EXPECT_EQ(Form()->StatusLabel->text(), "0 of 3005 entries in 1 package");

    // Sorting by a column, and back to the package order.
    Form()->FilterEdit->setText("models/");
    // The order is case-sensitive: skin.WAL comes before skin.tga because "W" sorts before "t".
    // Ignoring case would swap them.
    Form()->EntryTable->sortByColumn(0, Qt::AscendingOrder);
    EXPECT_EQ(Cells(0), (QStringList{"models/demo/demo.mvm", "models/demo/skin.WAL", "models/demo/skin.tga",
                                     "models/demo/sub/deep.wal", "models/demo/sub/face.TGA"}));
    Form()->EntryTable->sortByColumn(0, Qt::DescendingOrder);
    EXPECT_EQ(Cells(0).first(), "models/demo/sub/face.TGA");
    // Column -1 means no sort column in Qt, which brings back the order in which the entries were
    // added.
    Form()->EntryTable->sortByColumn(-1, Qt::AscendingOrder);
    EXPECT_EQ(Cells(0), (QStringList{"models/demo/demo.mvm", "models/demo/sub/deep.wal", "models/demo/skin.WAL",
                                     "models/demo/skin.tga", "models/demo/sub/face.TGA"}));
}

TEST_F(Packages, DoubleClickOpensAModelOrATextureAndNothingElse)
{
    // The two copies of m.mvm differ in their frame name, "first" or "second", so the frame list
    // shows which package was read.
    Pak(1, PakBuilder().Add("models/m/m.mvm", OneFrameModel("first")).Add("skins/s.wal", BlankWal(8, 8)).Add("notes.txt", Text("n")));
    Pak(2, PakBuilder().AddCompressed("models/m/m.mvm", OneFrameModel("second")));
    Start();
    main_->BrowsePackages1->trigger();
    // The model is loaded from a temporary file, and that path must not become the open dialog's
    // starting point.
    const QString openDialogStart = main_->OpenDialogFileName();

    // A model, even a shadowed copy: opened from the private temporary
    // folder, its caption naming the package and the game path.
    Form()->EntryTableDblClick(RowIndex("models/m/m.mvm", "pak2.pak"));
    EXPECT_EQ(main_->windowTitle(), "Model viewer [pak2.pak:models/m/m.mvm]");
    EXPECT_EQ(Windows().frameForm->ListBox1->item(0)->text(), "second");
    // The temporary file holds the unpacked bytes, although the entry is compressed in pak2.
    EXPECT_EQ(ReadBytes(TempFilePath("qortemp.mvm")), OneFrameModel("second"));
    EXPECT_EQ(main_->OpenDialogFileName(), openDialogStart);  // the open dialog still starts where it did

    // A texture: in qorwal, beside the viewer.
    Form()->EntryTableDblClick(RowIndex("skins/s.wal", "pak1.pak"));
    // Stops the test here if nothing was started, since starts_[0] is read next.
    ASSERT_EQ(starts_.size(), 1u);
    EXPECT_TRUE(starts_[0][0].endsWith("/qorwal"));
    EXPECT_EQ(starts_[0][1], QString::fromStdString(TempFilePath("qortemp.wal")));
    EXPECT_EQ(ReadBytes(TempFilePath("qortemp.wal")), BlankWal(8, 8));

    // Anything else: nothing.
    QString caption = main_->windowTitle();
    Form()->EntryTableDblClick(RowIndex("notes.txt", "pak1.pak"));
    EXPECT_EQ(starts_.size(), 1u);
    EXPECT_EQ(main_->windowTitle(), caption);
    EXPECT_TRUE(boxes_.isEmpty()) << boxes_.join("|").toStdString();

    // Return on the current row does what a double-click does.
    Form()->EntryTable->setCurrentIndex(RowIndex("models/m/m.mvm", "pak1.pak"));
    // Goes through the table's real key handling, unlike the direct handler calls above. It picks
    // the pak1 copy, so the caption must change from pak2 to pak1.
    QTest::keyClick(Form()->EntryTable, Qt::Key_Return);
    EXPECT_EQ(main_->windowTitle(), "Model viewer [pak1.pak:models/m/m.mvm]");
    EXPECT_EQ(Windows().frameForm->ListBox1->item(0)->text(), "first");

    // A package rewritten since the list was read: a message, not a wrong file.
    caption = main_->windowTitle();
    // The window is not told of the new file. Its list still describes the old pak2, where the
    // same name had other contents.
    Pak(2, PakBuilder().Add("models/m/m.mvm", Text("not a model any more")));
    Form()->EntryTableDblClick(RowIndex("models/m/m.mvm", "pak2.pak"));
    // Exactly one message in the whole test, so the steps before this one showed none.
    EXPECT_EQ(boxes_, QStringList{kPackageChanged});
    EXPECT_EQ(main_->windowTitle(), caption);
}

TEST_F(Packages, ExtractWritesTheSelectedOrAllShownEntries)
{
    Pak(1, PakBuilder()
               .Add("models/a.wal", Text("a"))
               .Add("models/b.wal", Text("b"))
               .Add("/etc/a.wal", Text("x"))
               .Add("textures/c.wal", Text("c")));
    Pak(2, PakBuilder().Add("models/a.wal", Text("a from pak2")));
    Start();
    main_->BrowsePackages1->trigger();
    TPakForm* form = Form();

    // Nothing chosen in the folder dialog: nothing written.
    form->ExtractButtonClick();
    EXPECT_TRUE(boxes_.isEmpty());

    // Two selected rows.
    folderAnswer_ = QString::fromStdString(dir_ + "/picked");
    auto* selection = form->EntryTable->selectionModel();
    // Select without Clear adds to the selection, so the second call keeps the first row.
    selection->select(RowIndex("textures/c.wal", "pak1.pak"), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection->select(RowIndex("models/b.wal", "pak1.pak"), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    form->ExtractButtonClick();
    // The test never creates "picked"; the extraction has to. Only the two selected entries may be
    // in it.
    EXPECT_EQ(Tree(dir_ + "/picked"), (std::map<std::string, Bytes>{{"models/b.wal", Text("b")}, {"textures/c.wal", Text("c")}}));
    EXPECT_EQ(form->StatusLabel->text(), QString::fromStdString("2 entries extracted to " + dir_ + "/picked"));

    // No selection: every entry shown by the filter; of a game path listed
    // twice the one the lookups use; an absolute name refused with a message.
    selection->clearSelection();
    // Plain text matches three rows: models/a.wal in pak1 and in pak2, and /etc/a.wal. One is
    // written, the pak2 copy is skipped without a message, and the absolute name is the one
    // problem reported.
    form->FilterEdit->setText("a.wal");
    folderAnswer_ = QString::fromStdString(dir_ + "/shown");
    form->ExtractButtonClick();
    EXPECT_EQ(Tree(dir_ + "/shown"), (std::map<std::string, Bytes>{{"models/a.wal", Text("a")}}));
    EXPECT_EQ(boxes_, QStringList{"1 entries could not be extracted:\n/etc/a.wal: the name is an absolute path"});
}

TEST_F(Packages, ExtractionCanBeCancelledAndKeepsWhatItWrote)
{
    constexpr int kEntries = 20000;
    PakBuilder many;
    // Size and contents follow from the name, so any file found later can be checked by itself.
    // For k = 1234 the entry is set12/101234.bin with 134 bytes (100 + 34) of value 210 (1234
    // modulo 256).
    for (int k = 0; k < kEntries; ++k)
        many.Add("set" + std::to_string(k / 100) + "/" + std::to_string(100000 + k) + ".bin",
                 Bytes(size_t(100 + k % 50), uint8_t(k)));
    Pak(1, many);
    Start();
    main_->BrowsePackages1->trigger();
    const std::string out = dir_ + "/out";
    folderAnswer_ = QString::fromStdString(out);
    SetPakExtractProgressDelay(0);  // at once, rather than after half a second

    // The user watches the dialog and presses its Cancel once a good part
    // is written; meanwhile the window goes on answering.
    int ticks = 0;
    std::set<int> valuesSeen;
    bool pressed = false;
    // ExtractButtonClick returns only when the work is over, so the test acts from a timer. Its
    // ticks arrive only if the extraction lets events through.
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        ++ticks;
        auto* progress = Form()->findChild<QProgressDialog*>("ExtractProgress");
        // Ticks can come before the dialog is up or after it is gone; those are counted but check
        // nothing.
        if (!progress || !progress->isVisible())
            return;
        EXPECT_EQ(progress->labelText(), QString::fromStdString("Extracting 20000 entries to " + out));
        valuesSeen.insert(progress->value());
        // A quarter of the 20000 entries. The flag keeps a later tick from clicking again while
        // the dialog is still closing.
        if (progress->value() >= 5000 && !pressed) {
            auto* cancel = progress->findChild<QPushButton*>();
            // Inside the lambda this leaves only the lambda. pressed then stays false, and the
            // ASSERT after the extraction ends the test.
            ASSERT_NE(cancel, nullptr);
            EXPECT_EQ(cancel->text(), "Cancel");
            pressed = true;
            QTest::mouseClick(cancel, Qt::LeftButton);
        }
    });
    watcher.start(5);
    Form()->ExtractButtonClick();
    watcher.stop();
    // This setting is not among those TearDown resets, so it is put back before the first ASSERT
    // that could leave the test early.
    SetPakExtractProgressDelay(-1);

    ASSERT_TRUE(pressed);
    // The window's events went on while the work ran, and the dialog moved.
    EXPECT_GE(valuesSeen.size(), 2u);
    EXPECT_GE(ticks, 5);
    EXPECT_EQ(Form()->findChild<QProgressDialog*>("ExtractProgress"), nullptr);  // gone with the work

    // Only whole entries, no temporary file, and as many as the status says.
    const auto files = Tree(out);
    // Cancelling takes away only files not yet put in place. After 5000 entries some are in place
    // already, so the folder must be neither empty nor complete.
    EXPECT_GT(files.size(), 0u);
    EXPECT_LT(files.size(), size_t(kEntries));
    for (const auto& [name, bytes] : files) {
        // After the position of the slash come the slash itself, six digits and ".bin": 1 + 6 + 4
        // = 11. A temporary suffix would make the name longer.
        ASSERT_EQ(name.size(), name.find('/') + 11) << name;  // "set12/101234.bin", nothing after
        // Turns the name back into k: "101234" gives 1234.
        const int k = std::stoi(name.substr(name.find('/') + 1, 6)) - 100000;
        EXPECT_EQ(bytes, Bytes(size_t(100 + k % 50), uint8_t(k))) << name;
    }
    // The number shown must be the number of files really on disk, not the entries begun before
    // the cancel.
    EXPECT_EQ(Form()->StatusLabel->text(),
              QStringLiteral("%1 entries extracted to %2 (cancelled)").arg(files.size()).arg(folderAnswer_));
    EXPECT_TRUE(boxes_.isEmpty()) << boxes_.join("|").toStdString();
}

TEST_F(Packages, ThePlaceAndVisibilityAreKeptInThePreferences)
{
    Pak(1, PakBuilder().Add("a", Text("a")));
    Start();
    main_->BrowsePackages1->trigger();
    Form()->setGeometry(120, 130, 400, 300);
    // Delivers the pending move and resize events before the window closes and its place is
    // stored.
    QApplication::processEvents();
    // Closing the main window must leave the browser recorded as visible, unlike closing the
    // browser itself further down.
    main_->close();  // the settings are written on the way out
    EXPECT_TRUE(Preferences().value("PackageBrowser/Visible").toBool());
    const std::string settings = [] {
        Bytes b = ReadBytes(SettingsFilePath());
        return std::string(b.begin(), b.end());
    }();
    // The search is case-sensitive, so the lower-case "packages" given to ScratchDir does not
    // match through the QorPath line.
    EXPECT_EQ(settings.find("Package"), std::string::npos);  // nothing of it in qormdl.ini
    // The old window has to be gone before the preferences are reopened and a new one starts, as
    // between two runs of the program.
    main_.reset();

    // The next run opens it again, where it was.
    ReopenPreferences();
    Start();
    ASSERT_TRUE(Form()->isVisible());
    // Only the size is compared, not the position 120, 130.
    EXPECT_EQ(Form()->geometry().size(), QSize(400, 300));
    // The restored window must also have read the packages, without the menu action being
    // triggered.
    EXPECT_EQ(Form()->EntryTable->model()->rowCount(), 1);

    // Closed by its close box: the next run leaves it closed.
    Form()->close();
    // Stored as soon as the window closes, while the main window is still open.
    EXPECT_FALSE(Preferences().value("PackageBrowser/Visible").toBool());
    main_.reset();
    ReopenPreferences();
    Start();
    EXPECT_FALSE(Form()->isVisible());
}
