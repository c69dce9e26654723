// The converter's window: shows one 8-bit texture, opens and saves WAL files,
// imports BMP and PNG pictures and exports them, and runs the command-line
// batch conversions.
#pragma once

#include <QMainWindow>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

#include "converter/batch.h"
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

    QWidget* Client = nullptr;  // the 256 x 256 client area
    QLabel* Label1 = nullptr;
    QMenuBar* MainMenu1 = nullptr;
    QMenu* File1 = nullptr;
    QAction* Open1 = nullptr;
    QAction* Save1 = nullptr;
    QAction* N1 = nullptr;
    QAction* Import1 = nullptr;
    QAction* Export1 = nullptr;

    // The four file dialogs, made on first use (each takes a noticeable
    // moment to build, and most runs never need them).
    QFileDialog* OpenDialog1();  // Open...
    QFileDialog* SaveDialog2();  // Save...
    QFileDialog* OpenDialog2();  // Import...
    QFileDialog* SaveDialog1();  // Export...

    // Runs a file dialog and gives the chosen path, or "" when cancelled.
    // Tests replace it.
    std::function<QString(QFileDialog& dialog)> RunDialog;

    void Open1Click();
    void Save1Click();
    void Import1Click();
    void Export1Click();

    // The batch of a "-c", "-p" or "-e" command line; runs once, at the first
    // activation or as soon as the shown window is idle, whichever is first.
    void StartBatch();
    bool BatchStarted() const { return batchStarted_; }
    bool BatchFinished() const { return batchFinished_; }

    void BatchWalToBmp(const std::vector<std::string>& masks);
    void BatchWalToPng(const std::vector<std::string>& masks);
    void BatchBmpToWal(const std::vector<std::string>& masks);  // BMP and PNG pictures
    void ConvertWalToBmp(const std::string& path);
    void ConvertWalToPng(const std::string& path);
    void ConvertBmpToWal(const std::string& path);              // a BMP or PNG picture

    // Draws what the client area shows (nothing in batch mode).
    void FormPaint(QPainter& painter);

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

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

    QFileDialog* openDialog1_ = nullptr;
    QFileDialog* saveDialog2_ = nullptr;
    QFileDialog* openDialog2_ = nullptr;
    QFileDialog* saveDialog1_ = nullptr;
    BatchKind batchKind_ = BatchKind::WalToBmp;
    std::vector<std::string> batchMasks_;
    bool batchStarted_ = false;
    bool batchFinished_ = false;
};
