// The skin list window: its lines for packaged and loose skins, its buttons'
// messages, loading a custom skin, resetting, and opening a skin outside the
// viewer (the converter for a WAL, the file type's application otherwise).
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QListWidget>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QPushButton>
#include <filesystem>
#include <memory>

#include "qorwal/walfile.h"
#include "platform/errorbox.h"
#include "platform/process.h"
#include "platform/tempdir.h"
#include "tests/support/mvmbuilder.h"
#include "tests/support/pakbuilder.h"
#include "tests/support/testsupport.h"
#include "tests/support/tgawriter.h"
#include "meshscope/gamedata/qorwals.h"
#include "meshscope/gamedata/skinu.h"
#include "platform/logmessage.h"
#include "meshscope/model/viewerstate.h"
#include "meshscope/shell/modelu.h"
#include "meshscope/shell/settings.h"
#include "meshscope/shell/windows.h"

namespace {

// Drives a real TSkinForm through its buttons and list, over a scratch data directory with one
// package and one loose WAL, and checks what the fixture recorded. SetUp puts hooks in place of
// the log, the message box, the repaint, the process start and the file opening, so that a click
// leaves an entry in a vector or raises a counter. The form's handlers work on the globals Model
// and CurrentSkin, so the fixture fills Model before it builds the form and resets both in
// TearDown. The last test goes without the fixture and builds a whole TMainForm.
struct Recorded {
    QString title, text;
};

class SkinList : public ::testing::Test {
protected:
    // The order matters: the data directory, the hooks and the files must be there before
    // MakeSkinList runs, because the lines show where each skin was found. A failed ASSERT in here
    // skips the test body, but TearDown still runs.
    void SetUp() override
    {
        // A data directory with a space in its path.
        dir_ = ScratchDir("skin list");
        data_ = dir_ + "/game data";
        std::filesystem::create_directories(data_ + "/models/m");
        SetDataDirSource([this] { return data_; });
        SetLogSink([this](const std::string& line) { log_.push_back(line); });
        SetMessageHook([this](const QString& title, const QString& text) { messages_.push_back({title, text}); });
        SetViewRepaintHook([this] { ++repaints_; });
        // Program and arguments go into one list, so entry 0 is the program and entry 1 the first
        // argument.
        SetStartHook([this](const QString& program, const QStringList& args) {
            starts_.push_back(QStringList{program} + args);
            return startResult_;
        });
        SetOpenHook([this](const QString& path) {
            opened_.push_back(path);
            return openResult_;
        });
        // The texture work of Load and Reset needs a current context; the
        // view is not there, so the test supplies one.
        surface_ = std::make_unique<QOffscreenSurface>();
        surface_->create();
        context_ = std::make_unique<QOpenGLContext>();
        ASSERT_TRUE(context_->create());
        ASSERT_TRUE(context_->makeCurrent(surface_.get()));

        // Only these two names are in the package. body.wal answers for the model's body.pcx,
        // while pic.bmp is found under its own name.
        PakBuilder()
            .Add("models/m/body.wal", BlankWal(8, 8))
            .Add("models/m/pic.bmp", {'B', 'M', 1, 2, 3})
            .Write(data_ + "/pak1.pak");
        WriteBytes(data_ + "/models/m/head.wal", BlankWal(16, 16));
        // Five skins, each found in another way: body as a packaged WAL, head as a loose WAL, pic
        // as a packaged BMP, and arm and noext nowhere at all.
        Model = ModelWithSkins({"models/m/body.pcx", "models/m/head.tga", "models/m/pic.bmp", "models/m/arm.BMP",
                                "models/m/noext"});
        form_ = std::make_unique<TSkinForm>();
        form_->MakeSkinList(Model);
    }
    void TearDown() override
    {
        // The form goes first, while the model, the hooks and the GL context it may use are still
        // in place. The hooks capture this fixture, so they must be cleared before it is
        // destroyed.
        form_.reset();
        Windows() = ViewerWindows{};
        FreeModel(Model);
        Model = TModel{};
        CurrentSkin = 0;
        SetSkinOpenDialogHook({});
        SetDataDirSource({});
        SetLogSink({});
        SetMessageHook({});
        SetViewRepaintHook({});
        SetStartHook({});
        SetOpenHook({});
        // SetUp can stop before the context exists, so the pointer may still be null here. The
        // context is released last, after everything that could need it.
        if (context_)
            context_->doneCurrent();
    }

    QStringList Lines() const
    {
        QStringList out;
        for (int i = 0; i < form_->ListBox1->count(); ++i)
            out << form_->ListBox1->item(i)->text();
        return out;
    }
    // Sets the current row without a mouse event, so the form need not be shown.
    void Select(int row) { form_->ListBox1->setCurrentRow(row); }
    QString Loose(const std::string& gamePath) const { return QString::fromStdString(data_ + "/" + gamePath); }

    std::string dir_, data_;
    std::vector<std::string> log_;
    std::vector<Recorded> messages_;
    std::vector<QStringList> starts_;
    std::vector<QString> opened_;
    // The answers the start and open hooks give. They begin as success, and a test changes them
    // between clicks to reach the failure messages.
    bool startResult_ = true;
    OpenResult openResult_ = OpenResult::Ok;
    int repaints_ = 0;
    std::unique_ptr<QOffscreenSurface> surface_;
    std::unique_ptr<QOpenGLContext> context_;
    std::unique_ptr<TSkinForm> form_;
};

TEST_F(SkinList, IsAStayOnTopToolWindowWithItsThreeButtons)
{
    EXPECT_EQ(form_->windowTitle(), "Skin List");
    EXPECT_TRUE(form_->windowFlags() & Qt::Tool);
    EXPECT_TRUE(form_->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(form_->Panel1->height(), 27);
    // The lefts 1, 78 and 155 are 77 apart: a button of 75 and a gap of 2. A height of 25 at top 1
    // leaves one pixel free above and below in the panel of 27.
    struct Button {
        QPushButton* button;
        const char* name;
        const char* caption;
        const char* hint;
        int left;
    } buttons[] = {
        {form_->BitBtn2, "BitBtn2", "Load", "Load a custom skin", 1},
        {form_->BitBtn1, "BitBtn1", "Reset", "Reload the original skins", 78},
        {form_->BitBtn3, "BitBtn3", "View", "Show the skin(only from pack)", 155},
    };
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.name);
        EXPECT_EQ(b.button->objectName(), b.name);
        EXPECT_EQ(b.button->text(), b.caption);
        EXPECT_EQ(b.button->toolTip(), b.hint);
        EXPECT_EQ(b.button->geometry(), QRect(b.left, 1, 75, 25));
        EXPECT_FALSE(b.button->icon().isNull());
    }
    EXPECT_EQ(form_->ListBox1->accessibleName(), "Skin List");
    EXPECT_EQ(form_->OpenDialog1->nameFilters(), QStringList{"Textures (*.bmp/*.tga) (*.bmp *.tga)"});
}

TEST_F(SkinList, ListsPackagedSkinsWithTheMarkerAndOthersByTheirDataPath)
{
    // The extension is replaced by .wal, or added when there is none, unless the package holds the
    // named file itself. So pic.bmp keeps its name while arm.BMP, found nowhere, becomes arm.wal.
    // A skin without a file still gets its line, which keeps row numbers equal to skin numbers.
    EXPECT_EQ(Lines(), (QStringList{"[Pakfile]models/m/body.wal", Loose("models/m/head.wal"),
                                    "[Pakfile]models/m/pic.bmp", Loose("models/m/arm.wal"),
                                    Loose("models/m/noext.wal")}));
    // A model without skins empties the list, which shows that MakeSkinList replaces the old lines
    // instead of adding to them.
    form_->MakeSkinList(TModel{});
    EXPECT_TRUE(Lines().isEmpty());
}

TEST_F(SkinList, ButtonsWithNothingSelectedOrNoModelOnlySayWhy)
{
    // The hook fails the test when called, so Load has to check the selection before it asks for a
    // file.
    SetSkinOpenDialogHook([](TSkinForm&) -> QString { ADD_FAILURE() << "no dialog expected"; return {}; });
    form_->BitBtn2->click();
    form_->BitBtn3->click();
    // The first two clicks had a model but no selection. Reset needs no selection, so its message
    // is reached only by taking the model away.
    FreeModel(Model);
    Model = TModel{};
    form_->BitBtn1->click();
    ASSERT_EQ(messages_.size(), 3u);
    EXPECT_EQ(messages_[0].text, "Please select a skin first");
    EXPECT_EQ(messages_[1].text, "Please select a skin");
    EXPECT_EQ(messages_[2].text, "Please load a model");
    for (const auto& m : messages_)
        EXPECT_EQ(m.title, "Error");
    // The refused Reset leaves the five lines standing, although the model they came from is gone.
    EXPECT_EQ(Lines().size(), 5);
    EXPECT_TRUE(starts_.empty());
    EXPECT_EQ(repaints_, 0);
}

TEST_F(SkinList, ADoubleClickShowsThatSkin)
{
    form_->ListBox1DblClick();  // nothing selected
    EXPECT_EQ(CurrentSkin, 0);
    EXPECT_EQ(repaints_, 0);
    // Row 3 is arm, which has no file. The row number becomes CurrentSkin all the same.
    Select(3);
    form_->ListBox1DblClick();
    EXPECT_EQ(CurrentSkin, 3);
    EXPECT_EQ(repaints_, 1);
}

TEST_F(SkinList, LoadPutsTheChosenPictureInTheSelectedSlotAndLine)
{
    const std::string picture = dir_ + "/my skin.tga";
    // The side of 16 is a power of two, as the TGA loader demands; another size would be refused
    // and the slot would get no texture.
    WriteBytes(picture, MakeTga(TrueColorTga(16, 16, 24, false, [](int, int) { return 0xFF00FF00u; })));
    Select(1);
    // An empty string from the hook stands for a cancelled dialog; line, slot and view must then
    // stay as they were.
    SetSkinOpenDialogHook([](TSkinForm&) { return QString(); });  // cancelled
    form_->BitBtn2->click();
    EXPECT_EQ(Lines()[1], Loose("models/m/head.wal"));
    // The fixture only lists the skins and never loads them, so 0 here means that no texture has
    // been made yet.
    EXPECT_EQ(Model.skinTextures[1], 0u);
    EXPECT_EQ(repaints_, 0);

    SetSkinOpenDialogHook([&](TSkinForm&) { return QString::fromStdString(picture); });
    form_->BitBtn2->click();
    EXPECT_EQ(Lines()[1], QString::fromStdString(picture));
    EXPECT_NE(Model.skinTextures[1], 0u);
    EXPECT_EQ(log_.back(), "Skin Gl_index: " + std::to_string(Model.skinTextures[1]));
    // Load fills slot 1 but does not switch to it; only the double click changes the skin shown.
    EXPECT_EQ(CurrentSkin, 0);
    EXPECT_EQ(repaints_, 1);
    EXPECT_TRUE(messages_.empty());
}

TEST_F(SkinList, ResetReloadsTheModelsSkinsAndItsLines)
{
    Select(1);
    // No such file exists. Load still writes the path into the line and reports nothing, which
    // gives Reset a changed line to put back.
    SetSkinOpenDialogHook([&](TSkinForm&) { return QStringLiteral("/nowhere/x.bmp"); });
    form_->BitBtn2->click();
    ASSERT_EQ(Lines()[1], "/nowhere/x.bmp");
    form_->BitBtn1->click();
    EXPECT_EQ(Lines()[1], Loose("models/m/head.wal"));
    EXPECT_NE(Model.skinTextures[0], 0u);  // from the package
    EXPECT_NE(Model.skinTextures[1], 0u);  // the loose WAL
    // One repaint comes from Load and one from Reset.
    EXPECT_EQ(repaints_, 2);
    EXPECT_TRUE(messages_.empty());
}

TEST_F(SkinList, ViewStartsTheConverterOnAWalExtractedFromItsPackage)
{
    // Row 0 is packaged, so its bytes must be written to a temporary file before another program
    // can read them.
    Select(0);
    form_->BitBtn3->click();
    const QString temp = QString::fromStdString(TempFilePath("qortemp.wal"));
    ASSERT_EQ(starts_.size(), 1u);
    // Comparing the whole list also rules out further arguments.
    EXPECT_EQ(starts_[0], (QStringList{QCoreApplication::applicationDirPath() + "/qorwal", temp}));
    EXPECT_EQ(ReadBytes(temp.toStdString()), BlankWal(8, 8));

    // A loose line goes to the converter as it stands, spaces and all.
    Select(1);
    form_->BitBtn3->click();
    ASSERT_EQ(starts_.size(), 2u);
    // The data directory has a space in its name, so the path must stay one argument. value(1)
    // gives an empty string when there is no such entry, where an index would be out of range.
    EXPECT_EQ(starts_[1].value(1), Loose("models/m/head.wal"));
    EXPECT_EQ(starts_[1].size(), 2);

    // Row 1 is still selected. Finding exactly one message afterwards also shows that the two
    // successful starts said nothing.
    startResult_ = false;
    form_->BitBtn3->click();
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].text, "Windows could not launch QorWAL");
}

TEST_F(SkinList, ViewOpensOtherPicturesWithTheirApplication)
{
    Select(2);
    form_->BitBtn3->click();
    // The temporary file keeps the skin's extension, since the extension decides which application
    // opens it.
    const QString temp = QString::fromStdString(TempFilePath("qortemp.bmp"));
    EXPECT_EQ(opened_, std::vector<QString>{temp});
    // These five bytes are no complete BMP, so equality shows that View copies the entry without
    // decoding it.
    EXPECT_EQ(ReadBytes(temp.toStdString()), (std::vector<uint8_t>{'B', 'M', 1, 2, 3}));
    EXPECT_TRUE(starts_.empty());
    EXPECT_TRUE(messages_.empty());

    // Both failures use the same row. The first message names the extension, the second the skin's
    // path in the game data and not the temporary file.
    openResult_ = OpenResult::NoApplication;
    form_->BitBtn3->click();
    openResult_ = OpenResult::Failed;
    form_->BitBtn3->click();
    ASSERT_EQ(messages_.size(), 2u);
    EXPECT_EQ(messages_[0].text, "There is no application associated with .bmp");
    EXPECT_EQ(messages_[1].text, "Error launching file models/m/pic.bmp");
}

TEST_F(SkinList, ViewOnAPackagedSkinThatIsGoneDoesNothingMore)
{
    std::filesystem::remove(data_ + "/pak1.pak");
    Select(0);
    form_->BitBtn3->click();
    EXPECT_TRUE(starts_.empty());
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(log_.back(), "not found: models/m/body.wal");
}

// With the whole viewer: the close box clears View > Skins.
TEST(SkinListInTheViewer, ClosingItUnticksViewSkins)
{
    SetMessageHook([](const QString&, const QString&) {});
    // A settings file, so that start-up is not a first run with its dialog.
    const std::filesystem::path settings = SettingsFilePath();
    std::filesystem::create_directories(settings.parent_path());
    WriteBytes(settings.string(), {'[', 'M', 'i', 's', 'c', ']', '\n'});
    {
        // The inner block destroys the main window before the window table and the message hook
        // are reset.
        TMainForm main;
        TSkinForm* skins = Windows().skinForm;
        ASSERT_NE(skins, nullptr);
        // The tick is set and the window shown directly, so only the close can have cleared the
        // tick.
        main.Skins1->setChecked(true);
        skins->show();
        skins->close();
        EXPECT_FALSE(main.Skins1->isChecked());
        EXPECT_FALSE(skins->isVisible());
    }
    Windows() = ViewerWindows{};
    SetMessageHook({});
}

} // namespace
