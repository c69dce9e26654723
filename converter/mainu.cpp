/*
 * Holds one 8-bit picture, Picture, which opening, importing or a batch replaces and which SaveAs
 * writes out. Menu actions do their work inside RunGuarded and take an empty path from RunDialog
 * as a cancel that changes nothing. A batch command line is only recorded while the window is
 * built; the conversion starts after the window is shown or activated and blocks it until the end.
 * The client widget sends its paints to FormPaint, which reads Picture directly, so the actions
 * that change Picture ask the client for an update.
 */
#include "converter/mainu.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstring>

#include "converter/walfile.h"
#include "platform/errorbox.h"
#include "platform/fileio.h"
#include "platform/paths.h"

namespace {

const QString kErrorTitle = QStringLiteral("Error");
const QString kWalFilter = QStringLiteral("Qorvane mipmap textures(*.wal)");
const QString kBmpFilter = QStringLiteral("Bitmaps (*.bmp)");
const QString kPngFilter = QStringLiteral("PNG pictures (*.png)");
const QString kPictureFilter = QStringLiteral("Pictures (*.bmp *.png)");
const QString kOpenFirst = QStringLiteral("Open an image first.");
const QString kBadSize = QStringLiteral("Width and height must be a power of 2 and <= 256");
constexpr int kClientSide = 256;

// File functions here take the bytes of the local file name encoding. DisplayPath is the way back,
// for showing such a path in a message.
std::string LocalPath(const QString& path) { return QFile::encodeName(path).toStdString(); }
QString DisplayPath(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

// The client area: paints through the form.
class ClientArea : public QWidget {
public:
    // The form is the parent and owns this widget, so form_ is a plain pointer that is never freed
    // here.
    ClientArea(TForm1* form) : QWidget(form), form_(form) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        form_->FormPaint(painter);
    }

private:
    TForm1* form_;
};

// The dialog is a child of `parent`, which frees it; callers keep the pointer and must not delete
// it.
QFileDialog* MakeDialog(QWidget* parent, const char* name, QFileDialog::AcceptMode mode, const QStringList& filters,
                        const QString& defaultSuffix)
{
    auto* dialog = new QFileDialog(parent);
    dialog->setObjectName(QString::fromLatin1(name));
    // Qt's own dialog is a widget with a layout, which AddPreview needs in order to add its label.
    // A native dialog would have none to offer.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(mode);
    // Opening accepts only a file that exists; saving must also accept a new name.
    dialog->setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog->setNameFilters(filters);
    dialog->setDefaultSuffix(defaultSuffix);
    return dialog;
}

// A picture preview beside the file list of the import dialog.
void AddPreview(QFileDialog* dialog)
{
    // The layout inside the dialog belongs to Qt. If it is not a grid, the dialog simply goes
    // without a preview.
    auto* grid = qobject_cast<QGridLayout*>(dialog->layout());
    if (!grid)
        return;
    auto* preview = new QLabel(dialog);
    preview->setObjectName(QStringLiteral("Preview"));
    preview->setFixedSize(160, 160);
    preview->setAlignment(Qt::AlignCenter);
    preview->setFrameShape(QFrame::StyledPanel);
    // The label takes a new column to the right of the existing ones and spans every row but the
    // first. In a grid of 4 rows and 3 columns that is column 3, rows 1 to 3.
    grid->addWidget(preview, 1, grid->columnCount(), grid->rowCount() - 1, 1);
    // The label is the context object, so the connection ends when the label is destroyed. A path
    // that is no readable picture, such as a folder, leaves the image null and clears the label.
    QObject::connect(dialog, &QFileDialog::currentChanged, preview, [preview](const QString& path) {
        QImageReader reader(path);
        QImage image;
        const QSize size = reader.size();
        // A preview never decodes a picture larger than a texture could sensibly be.
        if (size.isValid() && size.width() <= 4096 && size.height() <= 4096)
            image = reader.read();
        if (image.isNull()) {
            preview->clear();
            return;
        }
        // The proportions are kept and small pictures grow too: 256 x 128 becomes 160 x 80, and 16
        // x 16 becomes 160 x 160.
        preview->setPixmap(QPixmap::fromImage(image.scaled(preview->size(), Qt::KeepAspectRatio, Qt::FastTransformation)));
    });
}

QString RunFileDialog(QFileDialog& dialog)
{
    // Cancelling and accepting without a selection both give the empty string, which callers test
    // before they touch anything.
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

// Reads a WAL into a picture of its own first: a failed read keeps the
// picture that was on show.
void ReadWalInto(const std::string& path, TFast256& picture)
{
    TFast256 read;
    // The palette on show goes in first, so whatever part of it ReadWal does not set stays as it
    // was. The move at the end is reached only when the read did not throw.
    read.Palette = picture.Palette;
    ReadWal(path, read);
    picture = std::move(read);
}

} // namespace

TForm1::TForm1(const QStringList& arguments, QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("TForm1"));
    setWindowTitle(QStringLiteral("QorWAL"));
    // Single fixed border: system menu, minimise and close, no maximise.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

    Client = new ClientArea(this);
    Client->setObjectName(QStringLiteral("Client"));
    Client->setAccessibleName(QStringLiteral("QorWAL"));
    Client->setFixedSize(kClientSide, kClientSide);
    setCentralWidget(Client);

    // A child of the client area, so it lies over whatever FormPaint draws. It stays hidden until
    // ShowLabelNow.
    Label1 = new QLabel(QStringLiteral("Converting..."), Client);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(96, 96);
    Label1->adjustSize();
    Label1->hide();

    MainMenu1 = menuBar();
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    File1 = MainMenu1->addMenu(QStringLiteral("File"));
    File1->setObjectName(QStringLiteral("File1"));
    Open1 = File1->addAction(QStringLiteral("Open..."));
    Open1->setObjectName(QStringLiteral("Open1"));
    Save1 = File1->addAction(QStringLiteral("Save..."));
    Save1->setObjectName(QStringLiteral("Save1"));
    N1 = File1->addSeparator();
    N1->setObjectName(QStringLiteral("N1"));
    Import1 = File1->addAction(QStringLiteral("Import..."));
    Import1->setObjectName(QStringLiteral("Import1"));
    Export1 = File1->addAction(QStringLiteral("Export..."));
    Export1->setObjectName(QStringLiteral("Export1"));
    connect(Open1, &QAction::triggered, this, &TForm1::Open1Click);
    connect(Save1, &QAction::triggered, this, &TForm1::Save1Click);
    connect(Import1, &QAction::triggered, this, &TForm1::Import1Click);
    connect(Export1, &QAction::triggered, this, &TForm1::Export1Click);

    // Set before FormCreate and replaceable afterwards; the menu actions reach their dialogs only
    // through this function.
    RunDialog = RunFileDialog;

    // The window keeps to the size its layout asks for, the fixed client area plus the menu bar,
    // and cannot be resized by the user.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    move(348, 198);

    // Comes last because it may show an error box or update Client, and so needs the widgets built
    // above.
    FormCreate(arguments);
}

// Picture is a member and goes with the window.
TForm1::~TForm1() = default;

// Built on the first call and kept after that, so later calls return the same dialog with the
// folder it was left in. The other three work the same way.
QFileDialog* TForm1::OpenDialog1()
{
    if (!openDialog1_)
        openDialog1_ = MakeDialog(this, "OpenDialog1", QFileDialog::AcceptOpen, {kWalFilter}, QString());
    return openDialog1_;
}

QFileDialog* TForm1::SaveDialog2()
{
    if (!saveDialog2_)
        saveDialog2_ = MakeDialog(this, "SaveDialog2", QFileDialog::AcceptSave, {kWalFilter}, QStringLiteral("wal"));
    return saveDialog2_;
}

QFileDialog* TForm1::OpenDialog2()
{
    // The preview is added in the same branch that builds the dialog; added on each call, it would
    // gain another label every time.
    if (!openDialog2_) {
        openDialog2_ = MakeDialog(this, "OpenDialog2", QFileDialog::AcceptOpen, {kPictureFilter, kBmpFilter, kPngFilter},
                                  QString());
        AddPreview(openDialog2_);
    }
    return openDialog2_;
}

QFileDialog* TForm1::SaveDialog1()
{
    if (!saveDialog1_) {
        // "bmp" matches kBmpFilter, the first filter and so the one selected at the start.
        saveDialog1_ = MakeDialog(this, "SaveDialog1", QFileDialog::AcceptSave, {kBmpFilter, kPngFilter}, QStringLiteral("bmp"));
        // A name typed without an extension takes the one of the chosen kind.
        QFileDialog* dialog = saveDialog1_;
        // Export picks its format from the file name alone, so the chosen filter counts only
        // through this suffix. With the PNG filter, typing "wall" gives "wall.png" and therefore a
        // PNG.
        connect(dialog, &QFileDialog::filterSelected, dialog, [dialog](const QString& filter) {
            dialog->setDefaultSuffix(filter == kPngFilter ? QStringLiteral("png") : QStringLiteral("bmp"));
        });
    }
    return saveDialog1_;
}

void TForm1::ShowError(const QString& text) { ShowErrorBox(this, kErrorTitle, text); }

// Called from the constructor, before the window is shown. The first argument decides: a switch
// records a batch, anything else is taken as the name of a WAL to show.
void TForm1::FormCreate(const QStringList& arguments)
{
    if (arguments.isEmpty())
        return;
    const QString first = arguments.at(0);
    if (first == QLatin1String("-c") || first == QLatin1String("-e") || first == QLatin1String("-p")) {
        // A switch without a mask leaves BatchMode false, so after the message the window works as
        // the ordinary converter.
        if (arguments.size() < 2) {
            ShowError(QStringLiteral("No file name specified"));
            return;
        }
        // The shell may have expanded the mask already: every further
        // argument is a mask of its own.
        BatchMode = true;
        batchKind_ = first == QLatin1String("-c")   ? BatchKind::WalToBmp
                     : first == QLatin1String("-p") ? BatchKind::WalToPng
                                                    : BatchKind::PictureToWal;
        for (qsizetype i = 1; i < arguments.size(); ++i)
            batchMasks_.push_back(LocalPath(arguments.at(i)));
        // Nothing is converted yet. StartBatch picks up the masks once the window is shown or
        // active.
        return;
    }
    // Only the first argument is used here. An unknown switch such as "-x" also lands here and is
    // reported as not found, unless a file has that name.
    const std::string path = LocalPath(first);
    if (FileExists(path)) {
        RunGuarded(this, [&] { ReadWalInto(path, Picture); });
        Client->update();
        return;
    }
    ShowError(QStringLiteral("File not found ") + first);
}

// The zero timer lets showing finish before the batch blocks the window. Showing twice may queue
// two calls, but StartBatch lets only the first one through.
void TForm1::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Without a window manager the window may never become active.
    if (BatchMode && !batchStarted_)
        QTimer::singleShot(0, this, &TForm1::StartBatch);
}

// This event also comes when the window loses activation, hence the second test.
void TForm1::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

void TForm1::FormActivate() { StartBatch(); }

void TForm1::StartBatch()
{
    if (!BatchMode || batchStarted_)
        return;
    // Set before the batch runs: RunBatch processes events and may open error boxes, and either
    // can bring another activation that calls StartBatch again.
    batchStarted_ = true;
    RunBatch(batchMasks_, batchKind_);
    batchFinished_ = true;
}

// This and the next two run a batch at once. They neither look at nor set BatchMode and the
// started and finished flags.
void TForm1::BatchWalToBmp(const std::vector<std::string>& masks) { RunBatch(masks, BatchKind::WalToBmp); }

void TForm1::BatchWalToPng(const std::vector<std::string>& masks) { RunBatch(masks, BatchKind::WalToPng); }

void TForm1::BatchBmpToWal(const std::vector<std::string>& masks) { RunBatch(masks, BatchKind::PictureToWal); }

void TForm1::RunBatch(const std::vector<std::string>& masks, BatchKind kind)
{
    // Every match is listed before the first conversion, so the files that
    // the batch writes are never taken up by it.
    std::vector<std::string> files;
    for (const std::string& mask : masks) {
        // A mask without a match is reported and the remaining masks still count. Matches are
        // appended as they come, so a file that fits two masks is listed twice.
        std::vector<std::string> found = MatchBatchMask(mask);
        if (found.empty())
            ShowError(QStringLiteral("No files found with ") + DisplayPath(mask));
        files.insert(files.end(), found.begin(), found.end());
    }
    if (files.empty())
        return;
    // The label appears only when there is something to convert; the early return above leaves it
    // hidden.
    ShowLabelNow();
    // A wrong size is reported and the batch goes on; any other error ends it.
    BatchEvents events;
    events.wrongSize = [this](const std::string&) { ShowError(kBadSize); };
    events.failed = [this](const std::string&, const std::string& text) {
        ShowStandardError(this, QString::fromStdString(text));
    };
    RunGuarded(this, [&] { ConvertFiles(kind, files, Picture, events, BatchJobs); });
    Label1->hide();
}

void TForm1::ShowLabelNow()
{
    Label1->show();
    // A hidden window gets no exposure, so waiting for one would only use up the time limit below.
    if (!isVisible())
        return;
    // The batch blocks the window: the label must reach the screen first.
    QElapsedTimer waited;
    waited.start();
    // Exposure arrives through the event loop, so events are processed while waiting. User input
    // is held back, or a menu click could start an action in the middle. After 2 seconds the batch
    // goes on even if the window was never exposed.
    while (windowHandle() && !windowHandle()->isExposed() && waited.elapsed() < 2000) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
        QThread::msleep(5);
    }
    // repaint() draws at once, where update() would wait for an event loop that the batch is about
    // to block.
    Label1->repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Converts on the calling thread and without RunGuarded, so an exception from reading or writing
// reaches the caller.
void TForm1::ConvertOne(BatchKind kind, const std::string& path)
{
    if (kind != BatchKind::PictureToWal) {
        ReadWalInto(path, Picture);
    } else {
        // Loads straight into Picture, so a picture of the wrong size stays there after the
        // message, but no file is written for it.
        Picture.LoadPicture(path);
        if (!IsPowerOfTwoSide(Picture.Width) || !IsPowerOfTwoSide(Picture.Height)) {
            ShowError(kBadSize);
            return;
        }
    }
    SaveAs(BatchOutputFormat(kind), BatchOutputPath(kind, path), Picture);
}

void TForm1::ConvertWalToBmp(const std::string& path) { ConvertOne(BatchKind::WalToBmp, path); }

void TForm1::ConvertWalToPng(const std::string& path) { ConvertOne(BatchKind::WalToPng, path); }

void TForm1::ConvertBmpToWal(const std::string& path) { ConvertOne(BatchKind::PictureToWal, path); }

void TForm1::Open1Click()
{
    RunGuarded(this, [&] {
        const QString path = RunDialog(*OpenDialog1());
        if (path.isEmpty())
            return;
        ReadWalInto(LocalPath(path), Picture);
        Client->update();
    });
}

// The name has no say in the format here: even a file called "x.bmp" is written as WAL.
void TForm1::Save1Click()
{
    SavePicture(&TForm1::SaveDialog2, [](const std::string&) { return SavedFormat::Wal; });
}

void TForm1::Import1Click()
{
    RunGuarded(this, [&] {
        const QString path = RunDialog(*OpenDialog2());
        if (path.isEmpty())
            return;
        // The import overwrites Picture before its sides are checked, so the earlier texture is
        // already gone if they are refused. Setting the size to 0 x 0 then leaves an empty
        // picture, which SavePicture does not write. The update follows in both cases, so the
        // screen shows the cleared state too.
        Picture.LoadPicture(LocalPath(path));
        if (!IsPowerOfTwoSide(Picture.Width) || !IsPowerOfTwoSide(Picture.Height)) {
            ShowError(kBadSize);
            Picture.SetSize(0, 0);
        }
        Client->update();
    });
}

void TForm1::Export1Click() { SavePicture(&TForm1::SaveDialog1, PictureFormatOf); }

// The dialog comes as a member function rather than as a dialog, so it is built only once the
// check for an empty picture has passed.
void TForm1::SavePicture(QFileDialog* (TForm1::*dialog)(), SavedFormat (*formatOf)(const std::string& fileName))
{
    RunGuarded(this, [&] {
        if (Picture.Empty()) {
            ShowError(kOpenFirst);
            return;
        }
        const QString path = RunDialog(*(this->*dialog)());
        if (path.isEmpty())
            return;
        const std::string file = LocalPath(path);
        SaveAs(formatOf(file), file, Picture);
    });
}

void TForm1::FormPaint(QPainter& painter)
{
    // The picture's value for screen readers: what it shows, kept with what is painted.
    const QString shown = Picture.Width > 0 && Picture.Height > 0
                              ? QStringLiteral("Texture, %1 x %2 pixels").arg(Picture.Width).arg(Picture.Height)
                              : QStringLiteral("No texture");
    // Setting the text notifies assistive tools, so it is done only when the text differs and not
    // on every paint.
    if (Client->accessibleDescription() != shown)
        Client->setAccessibleDescription(shown);
    // In batch mode the client area shows only its own background and Label1.
    if (BatchMode)
        return;
    // The button colour fills the whole area first and stays visible to the right of and below a
    // small texture.
    const QColor face = palette().color(QPalette::Button);
    painter.fillRect(Client->rect(), face);
    if (Picture.Empty())
        return;
    // Only the part inside the client area is drawn.
    const int w = std::min<int>(Picture.Width, Client->width());
    // A 64 x 32 picture is drawn whole; one of 512 x 512 shows its top left 256 x 256 pixels.
    const int h = std::min<int>(Picture.Height, Client->height());
    // Pixels are palette indexes in this format, so they are copied as they are and the colour
    // table below gives them their colours.
    QImage image(w, h, QImage::Format_Indexed8);
    QList<QRgb> colours(256);
    for (int i = 0; i < 256; ++i) {
        const BgrQuad& e = Picture.Palette[static_cast<size_t>(i)];
        colours[i] = qRgb(e.r, e.g, e.b);
    }
    image.setColorTable(colours);
    // Copied row by row because QImage pads each scan line to a multiple of 4 bytes: a row of 2
    // pixels takes 4.
    for (int y = 0; y < h; ++y)
        std::memcpy(image.scanLine(y), Picture.Row(y), static_cast<size_t>(w));
    painter.drawImage(0, 0, image);
}
