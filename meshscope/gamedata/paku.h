// "Packages": a tool window listing every entry of every package that the
// game-file lookups would try, with a filter, opening a model or a texture
// from a package, and extracting entries to a folder.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>

#include "meshscope/gamedata/pakindex.h"

class QLabel;
class QLineEdit;
class QModelIndex;
class QPushButton;
class QTableView;
class PakEntryModel;

// The table's roles beyond Qt's own (for tests and accessibility tools).
inline constexpr int kPakMarkRole = Qt::UserRole + 1;  // PakEntryMark as an int

class TPakForm : public QWidget {
    Q_OBJECT

public:
    explicit TPakForm(QWidget* parent = nullptr);
    ~TPakForm() override;

    QLineEdit* FilterEdit = nullptr;
    QTableView* EntryTable = nullptr;
    QLabel* StatusLabel = nullptr;
    QPushButton* ReloadButton = nullptr;
    QPushButton* ExtractButton = nullptr;

    // File > Browse packages...: reads the packages and shows the window.
    void Open();
    // Reads the packages again (the data directory or a package may have changed).
    void ReloadButtonClick();
    void FilterEditChange();
    // A model opens in the viewer, a WAL texture in qorwal; other entries do nothing.
    void EntryTableDblClick(const QModelIndex& index);
    // Writes the selected entries (all shown ones when none is selected)
    // below a chosen folder. The work runs on a thread while the window goes
    // on answering; once it has taken half a second a progress dialog shows,
    // whose Cancel stops it between two entries: the entries already in
    // place stay, no temporary file is left, and the status line tells how
    // many were written.
    void ExtractButtonClick();

    const GamePackages& Packages() const { return list_; }
    // The listed entry on a row of the table as it is shown.
    const GamePakEntry& EntryAt(int row) const;

signals:
    // Open() has shown the window; the user closed it. The main window keeps
    // its place and whether it is open in the preferences.
    void Opened();
    void Closed();
    // A model entry was extracted to `file` to be opened, under `caption`
    // (its package and game path).
    void ModelChosen(const QString& file, const QString& caption);

protected:
    // The close box hides the window.
    void closeEvent(QCloseEvent* event) override;

private:
    void ExtractEntries(const std::vector<GamePakEntry>& entries, const QString& folder);
    void ShowStatus();

    GamePackages list_;
    PakEntryModel* model_ = nullptr;
};

// The folder chooser of "Extract...": the chosen folder, or "" when the user
// cancels. Tests replace it; an empty function restores the dialog.
using PakFolderDialog = std::function<QString(QWidget* parent)>;
void SetPakFolderDialog(PakFolderDialog dialog);

// How long an extraction runs before its progress dialog shows (half a
// second); tests shorten it. A negative value restores the default.
void SetPakExtractProgressDelay(int milliseconds);
