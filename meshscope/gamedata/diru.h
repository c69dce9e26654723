#pragma once

#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

// "Choose Directory": a volume selector and a list of the current folder's
// ancestors and sub-folders. The list keeps its folder between showings.
class TDirForm : public QDialog {
public:
    explicit TDirForm(QWidget* parent = nullptr);
    // Shows the chooser modally; when it closes, however it was closed, the
    // list's current directory is written into `edit`.
    void GetDir(QLineEdit* edit);

    QComboBox* DriveComboBox1 = nullptr;
    QListWidget* DirectoryListBox1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QPushButton* BitBtn1 = nullptr;

    // The list's current directory (absolute, cleaned).
    QString Directory() const { return directory_; }
    // Moves the list (and Label2) to `path`; a path that is not an existing
    // directory is ignored.
    void SetDirectory(const QString& path);

    void FormActivate();
    void DriveComboBox1Change(int index);
    void DirectoryListBox1DblClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FillDrives();
    void FillList();
    void EnterItem(QListWidgetItem* item);

    QString directory_;
    QLineEdit* edit_ = nullptr;
};
