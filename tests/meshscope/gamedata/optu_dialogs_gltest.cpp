// The options dialog and the directory chooser, driven as a user would.
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QComboBox>
#include <QStorageInfo>
#include <QTimer>
#include <QtTest/QTest>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

#include "tests/support/testsupport.h"
#include "meshscope/gamedata/diru.h"
#include "meshscope/gamedata/optu.h"
#include "meshscope/gamedata/qorwals.h"

namespace {

// Runs `action` on the chooser once it is the active modal window.
void WhenChooserModal(std::function<void(TDirForm*)> action)
{
    // The chooser blocks its caller in an event loop of its own, so the action must be set up
    // before the chooser is opened. The timer keeps firing inside that loop and looks again every
    // 10 ms.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, action]() {
        auto* chooser = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!chooser || chooser->objectName() != QLatin1String("TDirForm"))
            return;
        // The timer is stopped before the action runs, since the action may process events and
        // would otherwise be started again. Deletion is deferred because the timer is still
        // emitting its signal.
        timer->stop();
        timer->deleteLater();
        action(static_cast<TDirForm*>(chooser));
    });
    timer->start();
}

// Spaces around an item's text are ignored in the comparison. The result is null when no item
// matches, so callers check it first.
QListWidgetItem* ItemNamed(QListWidget* list, const QString& name)
{
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text().trimmed() == name)
            return list->item(i);
    return nullptr;
}

class Dialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = QString::fromStdString(ScratchDir("dialogs"));
        std::filesystem::create_directories((root + "/data/sub").toStdString());
        std::filesystem::create_directories((root + "/other").toStdString());
        // Links the two forms, so that a click on the "..." button opens this chooser, which the
        // tests can inspect afterwards.
        options.DirChooser = &chooser;
    }

    QString root;
    TOptionsForm options;
    TDirForm chooser;
};

} // namespace

TEST_F(Dialogs, OptionsDialogLayoutAndDataDirectorySource)
{
    EXPECT_EQ(options.windowTitle(), "Options");
    EXPECT_EQ(options.size(), QSize(344, 82));
    EXPECT_EQ(options.QorPath->objectName(), "QorPath");
    EXPECT_EQ(options.QorPath->text(), "D:\\Qorvane Demo\\data");
    EXPECT_EQ(options.QorPath->geometry(), QRect(124, 8, 189, 21));
    EXPECT_EQ(options.QorPath->accessibleName(), "Qorvana data directory:");
    EXPECT_EQ(options.Button1->text(), "...");
    EXPECT_EQ(options.BitBtn1->geometry(), QRect(8, 48, 75, 25));
    EXPECT_EQ(options.findChildren<QPushButton*>().size(), 2);  // "..." and OK, no cancel

    // The lookup reads the field as it is at that moment, valid or not.
    options.QorPath->setText("/typed/by/hand");
    EXPECT_EQ(DataDirectory(), "/typed/by/hand");
    options.QorPath->setText(root + "/data");
    EXPECT_EQ(DataDirectory(), (root + "/data").toStdString());
}

TEST_F(Dialogs, ChooserOpensAtQorPathAndCloseBoxStillWritesTheDirectory)
{
    options.QorPath->setText(root + "/data");
    QString shownAt, labelAt;
    // Capturing locals by reference works because click() below does not return until the chooser
    // has closed.
    WhenChooserModal([&](TDirForm* dlg) {
        shownAt = dlg->Directory();
        labelAt = dlg->Label2->text();
        QListWidgetItem* sub = ItemNamed(dlg->DirectoryListBox1, "sub");
        ASSERT_NE(sub, nullptr);
        emit dlg->DirectoryListBox1->itemDoubleClicked(sub);
        dlg->close();  // the close box, not OK
    });
    options.Button1->click();
    EXPECT_EQ(shownAt, root + "/data");
    EXPECT_EQ(labelAt, root + "/data");
    EXPECT_EQ(options.QorPath->text(), root + "/data/sub");
    // The chooser keeps its directory after closing, which the next test relies on when it sets a
    // directory beforehand.
    EXPECT_EQ(chooser.Label2->text(), root + "/data/sub");
}

TEST_F(Dialogs, ChooserStaysWhereItWasWhenQorPathIsNoDirectory)
{
    chooser.SetDirectory(root + "/other");
    // This path is no directory here, so the chooser must ignore it and stay at the one set above.
    options.QorPath->setText("c:\\Program Files\\Qorvane\\data");
    QString shownAt;
    WhenChooserModal([&](TDirForm* dlg) {
        shownAt = dlg->Directory();
        // The ancestors lead back up: entering the parent, then OK.
        QListWidgetItem* up = ItemNamed(dlg->DirectoryListBox1, QDir(root).dirName());
        ASSERT_NE(up, nullptr);
        // Entering the parent from "other" leads to the scratch root, which OK then writes to the
        // field.
        emit dlg->DirectoryListBox1->itemDoubleClicked(up);
        dlg->BitBtn1->click();
    });
    // Called directly, without the button; it returns once the action has closed the chooser, and
    // the result goes into the field passed in.
    chooser.GetDir(options.QorPath);
    EXPECT_EQ(shownAt, root + "/other");
    EXPECT_EQ(options.QorPath->text(), root);

    // Choosing a volume moves the list to its root.
    const QString volumeRoot = QStorageInfo(root).rootPath();
    const int at = chooser.DriveComboBox1->findData(volumeRoot);
    ASSERT_GE(at, 0) << volumeRoot.toStdString();
    EXPECT_EQ(chooser.DriveComboBox1->currentIndex(), at);  // the selector follows the list
    // The selector already shows this volume, and a combo box does not signal a change to the same
    // index, so the handler is called directly.
    chooser.DriveComboBox1Change(at);
    EXPECT_EQ(chooser.Directory(), volumeRoot);
    EXPECT_EQ(chooser.Label2->text(), volumeRoot);
}
