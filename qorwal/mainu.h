// The converter's window: shows one 8-bit texture, opens and saves WAL files,
// imports BMP, PNG, JPEG and TGA pictures, exports BMP and PNG pictures, and
// runs the command-line batch conversions. Its View menu zooms, shows the mip
// levels and the palette; its status bar tells the pixel under the mouse.
#pragma once

#include <QMainWindow>
#include <QStringList>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "qorwal/batch.h"
#include "qorwal/miplevels.h"
#include "qorwal/palettedock.h"
#include "qorwal/texview.h"
#include "fastbmp/fast256.h"

class QAction;
class QFileDialog;
class QLabel;
class QMenu;
class QMenuBar;
class QPainter;

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    // `arguments` is the command line without the program name.
    explicit TForm1(const QStringList& arguments, QWidget* parent = nullptr);
    ~TForm1() override;

    TFast256 Picture;
    bool BatchMode = false;
    // Threads of a batch; set before the batch starts.
    unsigned BatchJobs = DefaultBatchJobs();

    TexView* Client = nullptr;  // the client area: 256 x 256 at actual size
    TPaletteDock* PaletteDock = nullptr;
    QLabel* Label1 = nullptr;
    QMenuBar* MainMenu1 = nullptr;
    QMenu* File1 = nullptr;
    QAction* Open1 = nullptr;
    QAction* Save1 = nullptr;
    QAction* N1 = nullptr;
    QAction* Import1 = nullptr;
    QAction* Export1 = nullptr;
    QAction* N2 = nullptr;
    QMenu* Openrecent1 = nullptr;
    QAction* Exportmiplevels1 = nullptr;

    QMenu* View1 = nullptr;
    QAction* Zoomin1 = nullptr;
    QAction* Zoomout1 = nullptr;
    QAction* Actualsize1 = nullptr;
    QAction* Fittowindow1 = nullptr;
    QAction* Pixelgrid1 = nullptr;
    QMenu* Miplevel1 = nullptr;
    std::array<QAction*, kWalLevels> LevelActions{};
    QAction* Smallerlevel1 = nullptr;
    QAction* Largerlevel1 = nullptr;
    QAction* Alllevels1 = nullptr;
    QAction* Palette1 = nullptr;
    QAction* Nexttexture1 = nullptr;
    QAction* Previoustexture1 = nullptr;

    // The status bar: the file's name (its folder as the tip), the size and
    // level on show, the zoom, the pixel under the mouse.
    QLabel* NameLabel = nullptr;
    QLabel* SizeLabel = nullptr;
    QLabel* ZoomLabel = nullptr;
    QLabel* PixelLabel = nullptr;

    // The four file dialogs, made on first use (each takes a noticeable
    // moment to build, and most runs never need them).
    QFileDialog* OpenDialog1();  // Open...
    QFileDialog* SaveDialog2();  // Save...
    QFileDialog* OpenDialog2();  // Import...
    QFileDialog* SaveDialog1();  // Export...
    QFileDialog* SaveDialog3();  // Export mip levels...

    // Runs a file dialog and gives the chosen path, or "" when cancelled.
    // Tests replace it.
    std::function<QString(QFileDialog& dialog)> RunDialog;

    void Open1Click();
    void Save1Click();
    void Import1Click();
    void Export1Click();
    void Exportmiplevels1Click();

    // The ways in that File > Open... and File > Import... share with a
    // drop, the recent files and the command line.
    void OpenWalFile(const QString& path);
    void ImportPictureFile(const QString& path);
    // A recent file: a WAL is opened, any other file imported.
    void OpenRecentFile(const QString& path);
    // The next (1) or previous (-1) WAL in the folder of the file on show,
    // in name order.
    void OpenNeighbour(int direction);
    // The file on show ("" when none).
    const QString& CurrentFile() const { return currentFile_; }

    // The batch of a "-c", "-p" or "-e" command line; runs once, at the first
    // activation or as soon as the shown window is idle, whichever is first.
    void StartBatch();
    bool BatchStarted() const { return batchStarted_; }
    bool BatchFinished() const { return batchFinished_; }

    void BatchWalToBmp(const std::vector<std::string>& masks);
    void BatchWalToPng(const std::vector<std::string>& masks);
    void BatchBmpToWal(const std::vector<std::string>& masks);  // BMP, PNG, JPEG and TGA pictures
    void ConvertWalToBmp(const std::string& path);
    void ConvertWalToPng(const std::string& path);
    void ConvertBmpToWal(const std::string& path);              // a BMP, PNG, JPEG or TGA picture

    // Draws `area` of what the client area shows (nothing in batch mode).
    void FormPaint(QPainter& painter, const QRect& area);

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void FormCreate(const QStringList& arguments);
    void FormActivate();
    void ShowError(const QString& text);
    void RunBatch(const std::vector<std::string>& masks, BatchKind kind);
    void ShowLabelNow();
    // One file of a batch, into Picture.
    void ConvertOne(BatchKind kind, const std::string& path);
    // Save... and Export...: the dialog's file, in the format its name asks for.
    void SavePicture(QFileDialog* (TForm1::*dialog)(), SavedFormat (*formatOf)(const std::string& fileName));
    void CreateViewMenu();
    void CreateStatusBar();
    void UpdateRecentMenu();
    void RecentListChanged();
    // Picture has changed: the view, the palette dock and the status bar follow.
    void ShowTexture(WalLevels levels, const QString& file);
    void UpdateStatus();
    void UpdateHover();
    void UpdateViewMenu();
    // Fixed at actual size, as the window always was; resizable when zoomed.
    void UpdateWindowSizing();
    void ApplyPreferences();
    void SavePreferences();
    void PaletteCellClicked(int index);

    QFileDialog* openDialog1_ = nullptr;
    QFileDialog* saveDialog2_ = nullptr;
    QFileDialog* openDialog2_ = nullptr;
    QFileDialog* saveDialog1_ = nullptr;
    QFileDialog* saveDialog3_ = nullptr;
    QString currentFile_;
    bool resizable_ = false;
    BatchKind batchKind_ = BatchKind::WalToBmp;
    std::vector<std::string> batchMasks_;
    bool batchStarted_ = false;
    bool batchFinished_ = false;
};
