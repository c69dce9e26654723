/*
 * Shows one texture in a small window, lets it be saved or exported, and runs batch conversions
 * behind a "Converting..." label. Files named by the command line, a dialog, the recent list, a
 * drop or a neighbour step reach OpenWalFile or ImportPictureFile, which fill Picture and then
 * call ShowTexture. That hands picture and levels to the view and palette dock, and the menu and
 * status texts are then read back from the view. Changes in the view return through its signals to
 * the same update methods. A batch is only noted during construction and starts once the window is
 * shown or activated.
 */
#include "qorwal/mainu.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <algorithm>

#include "qorwal/palettedock.h"
#include "qorwal/preferences.h"
#include "qorwal/texview.h"
#include "qorwal/walfile.h"
#include "platform/errorbox.h"
#include "platform/filedialog.h"
#include "platform/fileio.h"
#include "platform/paths.h"

namespace {

const QString kErrorTitle = QStringLiteral("Error");
const QString kWalFilter = QStringLiteral("Qorvane mipmap textures(*.wal)");
const QString kBmpFilter = QStringLiteral("Bitmaps (*.bmp)");
// SaveDialog1 compares the chosen filter with this very string to pick the default suffix, so the
// list entry and the comparison must go on using the same constant.
const QString kPngFilter = QStringLiteral("PNG pictures (*.png)");
const QString kJpegFilter = QStringLiteral("JPEG pictures (*.jpg *.jpeg)");
const QString kTgaFilter = QStringLiteral("TGA pictures (*.tga)");
// What Import... reads; a picture is told by its content, whatever its name.
const QString kPictureFilter = QStringLiteral("Pictures (*.bmp *.png *.jpg *.jpeg *.tga)");
const QString kOpenFirst = QStringLiteral("Open an image first.");
const QString kBadSize = QStringLiteral("Width and height must be a power of 2 and <= 256");
constexpr int kClientSide = 256;

// Paths are QString towards Qt and byte strings towards the file code. These two functions are the
// crossing points, both using Qt's file name encoding, so a path turned one way can be turned
// back.
std::string LocalPath(const QString& path) { return QFile::encodeName(path).toStdString(); }
QString DisplayPath(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

// The parent owns the dialog, so callers keep a plain pointer and never delete it.
QFileDialog* MakeDialog(QWidget* parent, const char* name, QFileDialog::AcceptMode mode, const QStringList& filters,
                        const QString& defaultSuffix)
{
    auto* dialog = new QFileDialog(parent);
    PrepareFileDialog(*dialog, QString::fromLatin1(name), mode);
    dialog->setNameFilters(filters);
    dialog->setDefaultSuffix(defaultSuffix);
    return dialog;
}

// A picture preview beside the file list of the import dialog.
void AddPreview(QFileDialog* dialog)
{
    // The preview needs the grid in which Qt's own dialog widgets are laid out. Where the dialog
    // has no such layout, it is left as it is, without a preview.
    auto* grid = qobject_cast<QGridLayout*>(dialog->layout());
    if (!grid)
        return;
    auto* preview = new QLabel(dialog);
    preview->setObjectName(QStringLiteral("Preview"));
    preview->setFixedSize(160, 160);
    preview->setAlignment(Qt::AlignCenter);
    preview->setFrameShape(QFrame::StyledPanel);
    // The column index equals the current column count, which opens a new column at the right
    // edge. With 4 rows and 3 columns the preview lands in column 3 and spans rows 1 to 3, leaving
    // row 0 alone.
    grid->addWidget(preview, 1, grid->columnCount(), grid->rowCount() - 1, 1);
    QObject::connect(dialog, &QFileDialog::currentChanged, preview, [preview](const QString& path) {
        // size() asks for the dimensions without decoding the pixels, which is what makes the
        // limit below cheap to test. A folder or an unknown format gives an invalid size, so the
        // image stays null and the label is cleared.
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
        // The longer side decides the scale: a 256 x 64 picture is shown as 160 x 40.
        preview->setPixmap(QPixmap::fromImage(image.scaled(preview->size(), Qt::KeepAspectRatio, Qt::FastTransformation)));
    });
}

// An empty string means that nothing was chosen, and the callers take it as the end of the
// command. Of several selected files only the first counts.
QString RunFileDialog(QFileDialog& dialog)
{
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

// Reads a WAL into a picture of its own first: a failed read keeps the
// picture that was on show.
void ReadWalInto(const std::string& path, TFast256& picture)
{
    // The move at the end replaces the whole object, palette included, so the palette in use is
    // handed to the new one beforehand. An exception from ReadWal leaves before the move and
    // `picture` is untouched.
    TFast256 read;
    read.Palette = picture.Palette;
    ReadWal(path, read);
    picture = std::move(read);
}

// The same, with the file's own mip levels.
WalLevels ReadWalWithLevels(const std::string& path, TFast256& picture)
{
    // The file is read once and both the picture and its levels are taken from the same bytes, so
    // they agree even if the file is rewritten meanwhile.
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    TFast256 read;
    read.Palette = picture.Palette;
    ReadWalBytes(bytes, read);
    // Parsed before the move, so that an exception here also leaves the old picture in place.
    WalLevels levels = ReadWalLevels(bytes);
    picture = std::move(read);
    return levels;
}

// Gives the text that ApplyPreferences reads back: "fit", "actual" or a factor such as "4".
// Fitting is asked first, because the factor of a fitted view only follows from the window's size.
QString ZoomPreference(const TexView& view)
{
    if (view.Fitting())
        return QStringLiteral("fit");
    return view.IsActualSize() ? QStringLiteral("actual") : QString::number(view.Zoom());
}

// The first local file of a drop.
QString DroppedFile(const QMimeData* data)
{
    // Folders and remote addresses are passed over. The drag and the drop handler both use this
    // function, so a drag is accepted by the same test that later picks the file.
    if (!data || !data->hasUrls())
        return QString();
    for (const QUrl& url : data->urls())
        if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile())
            return url.toLocalFile();
    return QString();
}

// Chooses between the two ways of opening: whatever does not count as a WAL here is loaded as a
// picture by the callers.
bool IsWalName(const QString& path) { return ExtractFileExt(LocalPath(path)) == ".wal"; }

} // namespace

// The order of construction matters. The palette dock must exist before CreateViewMenu takes its
// toggle action, and the menus, status labels and RunDialog must be ready before FormCreate, which
// may open a file and so update all of them.
TForm1::TForm1(const QStringList& arguments, QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("TForm1"));
    setWindowTitle(QStringLiteral("QorWAL"));
    // Single fixed border: system menu, minimise and close, no maximise.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

    Client = new TexView(this);
    Client->setObjectName(QStringLiteral("Client"));
    Client->setAccessibleName(QStringLiteral("QorWAL"));
    Client->setFixedSize(kClientSide, kClientSide);
    // The view leaves its painting to the form, which can then keep the canvas blank in a batch
    // and otherwise calls back into PaintCanvas.
    Client->Paint = [this](QPainter& painter, const QRect& area) { FormPaint(painter, area); };
    setCentralWidget(Client);

    // A child of the view and in no layout, so it floats over the canvas at a fixed place. Only
    // ShowLabelNow brings it up.
    Label1 = new QLabel(QStringLiteral("Converting..."), Client);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(96, 96);
    Label1->adjustSize();
    Label1->raise();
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
    Openrecent1 = new QMenu(QStringLiteral("Open recent"), this);
    Openrecent1->setObjectName(QStringLiteral("Openrecent1"));
    Openrecent1->setToolTipsVisible(true);
    // Inserted in front of Save1, which puts the submenu directly below Open... although it is
    // created later. The action that insertMenu returns is a separate object and gets the same
    // name as the menu.
    File1->insertMenu(Save1, Openrecent1)->setObjectName(QStringLiteral("Openrecent1"));
    N2 = File1->addSeparator();
    N2->setObjectName(QStringLiteral("N2"));
    Exportmiplevels1 = File1->addAction(QStringLiteral("Export mip levels..."));
    Exportmiplevels1->setObjectName(QStringLiteral("Exportmiplevels1"));
    connect(Exportmiplevels1, &QAction::triggered, this, &TForm1::Exportmiplevels1Click);
    // Another qorwal may have changed the list since: read it again before the menu shows.
    connect(File1, &QMenu::aboutToShow, this, &TForm1::UpdateRecentMenu);
    // Filled once here as well, so that the submenu has its items and its enabled state before
    // File is first opened.
    UpdateRecentMenu();

    PaletteDock = new TPaletteDock(this);
    PaletteDock->hide();
    addDockWidget(Qt::RightDockWidgetArea, PaletteDock);
    connect(PaletteDock->Grid, &PaletteGrid::CellClicked, this, &TForm1::PaletteCellClicked);

    CreateViewMenu();
    CreateStatusBar();
    // The window's limits are adjusted first, then the menu and labels are read from the view as
    // it stands after that.
    connect(Client, &TexView::ViewChanged, this, [this] {
        UpdateWindowSizing();
        UpdateViewMenu();
        UpdateStatus();
    });
    connect(Client, &TexView::HoverChanged, this, &TForm1::UpdateHover);

    // Each file dialog of this window is run through this member, so putting another function here
    // replaces the modal run for all of them.
    RunDialog = RunFileDialog;
    setAcceptDrops(true);

    // Locks the window to the size its contents ask for, around the 256 x 256 view.
    // UpdateWindowSizing lifts this when the view leaves actual size.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    move(348, 198);

    // Comes after all the widgets are built, and sets BatchMode, on which the last step depends: a
    // batch window neither applies nor stores preferences.
    FormCreate(arguments);
    UpdateStatus();
    UpdateViewMenu();
    if (!BatchMode)
        ApplyPreferences();
}

// Needs Client, MainMenu1 and PaletteDock to exist already. The entries act on the view, and
// UpdateViewMenu later brings their ticks and enabled states into line with it.
void TForm1::CreateViewMenu()
{
    View1 = MainMenu1->addMenu(QStringLiteral("View"));
    View1->setObjectName(QStringLiteral("View1"));
    auto add = [this](QMenu* menu, const char* name, const QString& text, QList<QKeySequence> keys) {
        QAction* action = menu->addAction(text);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcuts(keys);
        return action;
    };
    // On many keyboards "+" is the shifted "=" key, so Ctrl+= is accepted as well and zooming in
    // needs no Shift.
    Zoomin1 = add(View1, "Zoomin1", QStringLiteral("Zoom in"),
                  {QKeySequence(QKeySequence::ZoomIn), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    Zoomout1 = add(View1, "Zoomout1", QStringLiteral("Zoom out"), {QKeySequence(QKeySequence::ZoomOut)});
    Actualsize1 = add(View1, "Actualsize1", QStringLiteral("Actual size"), {QKeySequence(Qt::CTRL | Qt::Key_0)});
    Fittowindow1 = add(View1, "Fittowindow1", QStringLiteral("Fit to window"), {QKeySequence(Qt::CTRL | Qt::Key_F)});
    Actualsize1->setCheckable(true);
    Fittowindow1->setCheckable(true);
    connect(Zoomin1, &QAction::triggered, Client, &TexView::ZoomIn);
    connect(Zoomout1, &QAction::triggered, Client, &TexView::ZoomOut);
    // Qt flips the tick of a checkable item on a click. If the view is at actual size already,
    // nothing may change there, so the menu is updated explicitly and the tick comes back. The
    // next entry does the same.
    connect(Actualsize1, &QAction::triggered, this, [this] { Client->SetZoom(1); UpdateViewMenu(); });
    connect(Fittowindow1, &QAction::triggered, this, [this] { Client->FitToWindow(); UpdateViewMenu(); });
    Pixelgrid1 = add(View1, "Pixelgrid1", QStringLiteral("Pixel grid"), {QKeySequence(Qt::CTRL | Qt::Key_G)});
    Pixelgrid1->setCheckable(true);
    connect(Pixelgrid1, &QAction::toggled, Client, &TexView::SetGrid);
    View1->addSeparator();

    Miplevel1 = View1->addMenu(QStringLiteral("Mip level"));
    Miplevel1->setObjectName(QStringLiteral("Miplevel1"));
    // The group is exclusive, so ticking one level takes the tick off the others.
    auto* levels = new QActionGroup(this);
    for (int k = 0; k < kWalLevels; ++k) {
        QAction* action = Miplevel1->addAction(QStringLiteral("Level %1").arg(k));
        action->setObjectName(QStringLiteral("Level%1").arg(k));
        action->setCheckable(true);
        levels->addAction(action);
        // Connected to triggered and not to toggled: setChecked in UpdateViewMenu emits only
        // toggled, so updating the ticks does not set the level again. `k` is captured by value
        // because the loop variable is gone when the item is used.
        connect(action, &QAction::triggered, this, [this, k] { Client->SetLevel(k); });
        LevelActions[size_t(k)] = action;
    }
    Miplevel1->addSeparator();
    Smallerlevel1 = add(Miplevel1, "Smallerlevel1", QStringLiteral("Next level"), {QKeySequence(Qt::Key_PageDown)});
    Largerlevel1 = add(Miplevel1, "Largerlevel1", QStringLiteral("Previous level"), {QKeySequence(Qt::Key_PageUp)});
    connect(Smallerlevel1, &QAction::triggered, this, [this] { Client->SetLevel(Client->StepLevel(1)); });
    connect(Largerlevel1, &QAction::triggered, this, [this] { Client->SetLevel(Client->StepLevel(-1)); });
    Alllevels1 = add(View1, "Alllevels1", QStringLiteral("All mip levels"), {});
    Alllevels1->setCheckable(true);
    connect(Alllevels1, &QAction::toggled, Client, &TexView::SetAllLevels);
    View1->addSeparator();

    // The dock's own action, whose tick follows the dock also when the user closes it by its title
    // bar.
    Palette1 = PaletteDock->toggleViewAction();
    Palette1->setObjectName(QStringLiteral("Palette1"));
    View1->addAction(Palette1);
    View1->addSeparator();
    Nexttexture1 = add(View1, "Nexttexture1", QStringLiteral("Next texture"),
                       {QKeySequence(Qt::Key_Right), QKeySequence(Qt::Key_Space)});
    Previoustexture1 = add(View1, "Previoustexture1", QStringLiteral("Previous texture"),
                           {QKeySequence(Qt::Key_Left), QKeySequence(Qt::Key_Backspace)});
    connect(Nexttexture1, &QAction::triggered, this, [this] { OpenNeighbour(1); });
    connect(Previoustexture1, &QAction::triggered, this, [this] { OpenNeighbour(-1); });
}

void TForm1::CreateStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->setSizeGripEnabled(false);
    // Two lines: at actual size the window is only 256 pixels wide. The
    // labels take the room they are given and never widen the window.
    auto* panel = new QWidget(bar);
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(0, 0, 4, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(0);
    // Makes a label with the Ignored width policy, so a long file name is cut off and does not
    // push the window wider.
    auto label = [panel](const char* name) {
        auto* l = new QLabel(panel);
        l->setObjectName(QString::fromLatin1(name));
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        l->setMinimumWidth(0);
        return l;
    };
    NameLabel = label("NameLabel");
    SizeLabel = label("SizeLabel");
    ZoomLabel = label("ZoomLabel");
    PixelLabel = label("PixelLabel");
    SizeLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ZoomLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(NameLabel, 0, 0);
    grid->addWidget(SizeLabel, 0, 1);
    grid->addWidget(ZoomLabel, 0, 2);
    // The pixel text spans all three columns of the second line.
    grid->addWidget(PixelLabel, 1, 0, 1, 3);
    // The widths are shared 3 : 4 : 1. Of 240 free pixels the name gets about 90, the size 120 and
    // the zoom 30.
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 4);
    grid->setColumnStretch(2, 1);
    // The second line keeps its height while the mouse is off the picture.
    PixelLabel->setMinimumHeight(PixelLabel->fontMetrics().height());
    bar->addWidget(panel, 1);
}

// The items of File > Open recent, from the preferences: disabled while the list is empty.
void TForm1::UpdateRecentMenu()
{
    // Clearing deletes the actions that the menu owns, together with the paths captured in their
    // handlers.
    Openrecent1->clear();
    const QStringList recent = RecentFiles();
    for (int i = 0; i < recent.size(); ++i) {
        const QString path = recent.at(i);
        // The number becomes the item's access key: the second entry, /t/wall.wal, reads "&2
        // wall.wal". The folder is left out of the text, so the tool tip below tells files of the
        // same name apart.
        QAction* action = Openrecent1->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(QFileInfo(path).fileName()));
        action->setToolTip(path);
        action->setStatusTip(path);
        connect(action, &QAction::triggered, this, [this, path] { OpenRecentFile(path); });
    }
    Openrecent1->setEnabled(!recent.isEmpty());
}

// Queued: the change may come from one of the menu's own items, which must
// not be deleted while it is being triggered.
void TForm1::RecentListChanged()
{
    QMetaObject::invokeMethod(this, &TForm1::UpdateRecentMenu, Qt::QueuedConnection);
}

// Picture is a member and goes with the window.
TForm1::~TForm1() = default;

// Created on first use and then kept for the window's lifetime, so each call returns the same
// dialog with the state it was left in. The other dialog accessors work the same way.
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
    if (!openDialog2_) {
        openDialog2_ = MakeDialog(this, "OpenDialog2", QFileDialog::AcceptOpen,
                                  {kPictureFilter, kBmpFilter, kPngFilter, kJpegFilter, kTgaFilter}, QString());
        // Belongs inside the creation branch: a call on each use would add another preview column
        // every time.
        AddPreview(openDialog2_);
    }
    return openDialog2_;
}

QFileDialog* TForm1::SaveDialog3()
{
    if (!saveDialog3_) {
        saveDialog3_ = MakeDialog(this, "SaveDialog3", QFileDialog::AcceptSave, {kPngFilter}, QStringLiteral("png"));
        saveDialog3_->setWindowTitle(QStringLiteral("Export mip levels"));
        // The levels go to NAME_mipN.png: nothing of that name is replaced.
        saveDialog3_->setOption(QFileDialog::DontConfirmOverwrite);
    }
    return saveDialog3_;
}

QFileDialog* TForm1::SaveDialog1()
{
    if (!saveDialog1_) {
        saveDialog1_ = MakeDialog(this, "SaveDialog1", QFileDialog::AcceptSave, {kBmpFilter, kPngFilter}, QStringLiteral("bmp"));
        // A name typed without an extension takes the one of the chosen kind.
        QFileDialog* dialog = saveDialog1_;
        // With the PNG filter chosen, a typed "wall" becomes wall.png, while "wall.bmp" keeps its
        // extension. The format written follows the final name through PictureFormatOf, not the
        // filter.
        connect(dialog, &QFileDialog::filterSelected, dialog, [dialog](const QString& filter) {
            dialog->setDefaultSuffix(filter == kPngFilter ? QStringLiteral("png") : QStringLiteral("bmp"));
        });
    }
    return saveDialog1_;
}

void TForm1::ShowError(const QString& text) { ShowErrorBox(this, kErrorTitle, text); }

// Runs inside the constructor, before the window is on screen. A batch is therefore only recorded
// here: "-p a.wal b.wal" sets batchKind_ to WalToPng and stores two masks, and StartBatch does the
// work later. Without arguments the window stays empty.
void TForm1::FormCreate(const QStringList& arguments)
{
    if (arguments.isEmpty())
        return;
    const QString first = arguments.at(0);
    if (first == QLatin1String("-c") || first == QLatin1String("-e") || first == QLatin1String("-p")) {
        if (arguments.size() < 2) {
            ShowError(QStringLiteral("No file name specified"));
            return;
        }
        // The shell may have expanded the mask already: every further
        // argument is a mask of its own.
        BatchMode = true;
        // "-e" needs no test of its own, since the condition above lets only the three options
        // through.
        batchKind_ = first == QLatin1String("-c")   ? BatchKind::WalToBmp
                     : first == QLatin1String("-p") ? BatchKind::WalToPng
                                                    : BatchKind::PictureToWal;
        for (qsizetype i = 1; i < arguments.size(); ++i)
            batchMasks_.push_back(LocalPath(arguments.at(i)));
        return;
    }
    const std::string path = LocalPath(first);
    if (FileExists(path)) {
        OpenWalFile(first);
        return;
    }
    ShowError(QStringLiteral("File not found ") + first);
}

void TForm1::showEvent(QShowEvent* event)
{
    // The zero timer lets the show finish and starts the batch from the event loop. FormActivate
    // may get there first, or second; StartBatch lets only one of them through.
    QMainWindow::showEvent(event);
    // Without a window manager the window may never become active.
    if (BatchMode && !batchStarted_)
        QTimer::singleShot(0, this, &TForm1::StartBatch);
}

void TForm1::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // This event arrives on losing activation as well as on gaining it, hence the second test.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

void TForm1::FormActivate() { StartBatch(); }

void TForm1::StartBatch()
{
    if (!BatchMode || batchStarted_)
        return;
    // Set before the run, because the batch handles events while it waits for its label or shows
    // an error box. An activation arriving then would otherwise start a second batch inside the
    // first.
    batchStarted_ = true;
    RunBatch(batchMasks_, batchKind_);
    batchFinished_ = true;
}

// This method and the next two run a batch at once on the masks given. They do not look at
// BatchMode or at the once-only flag in StartBatch.
void TForm1::BatchWalToBmp(const std::vector<std::string>& masks) { RunBatch(masks, BatchKind::WalToBmp); }

void TForm1::BatchWalToPng(const std::vector<std::string>& masks) { RunBatch(masks, BatchKind::WalToPng); }

void TForm1::BatchBmpToWal(const std::vector<std::string>& masks) { RunBatch(masks, BatchKind::PictureToWal); }

void TForm1::RunBatch(const std::vector<std::string>& masks, BatchKind kind)
{
    // Every match is listed before the first conversion, so the files that
    // the batch writes are never taken up by it.
    std::vector<std::string> files;
    for (const std::string& mask : masks) {
        // Results are appended mask by mask, so a file that two masks match is listed twice. A
        // mask without a match is reported and the remaining ones are still searched.
        std::vector<std::string> found = MatchBatchMask(mask);
        if (found.empty())
            ShowError(QStringLiteral("No files found with ") + DisplayPath(mask));
        files.insert(files.end(), found.begin(), found.end());
    }
    // With nothing to convert, the label is never shown.
    if (files.empty())
        return;
    ShowLabelNow();
    // A wrong size is reported and the batch goes on; any other error ends it.
    BatchEvents events;
    // These callbacks only report. Whether the batch goes on afterwards is decided in
    // ConvertFiles.
    events.wrongSize = [this](const std::string&) { ShowError(kBadSize); };
    events.failed = [this](const std::string&, const std::string& text) {
        ShowStandardError(this, QString::fromStdString(text));
    };
    RunGuarded(this, [&] { ConvertFiles(kind, files, Picture, events, BatchJobs); });
    // Stands outside the guarded call, so an exception caught there cannot leave the label on
    // show.
    Label1->hide();
}

void TForm1::ShowLabelNow()
{
    // In a window that is not visible the label is only marked as shown; there is no screen to
    // wait for.
    Label1->show();
    if (!isVisible())
        return;
    // The batch blocks the window: the label must reach the screen first.
    QElapsedTimer waited;
    waited.start();
    // Waits for the window system to expose the window, handling events for up to 20 ms and then
    // sleeping 5 ms each round. After 2 seconds the batch goes ahead regardless. User input stays
    // queued, so no menu command can start in the middle.
    while (windowHandle() && !windowHandle()->isExposed() && waited.elapsed() < 2000) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
        QThread::msleep(5);
    }
    // repaint() draws at once instead of posting a paint event, and the pass over the event queue
    // lets the result out before the conversion blocks the thread.
    Label1->repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Converts one file with Picture as working storage and leaves the view as it was. There is no
// guard here, so exceptions from reading or saving go to the caller.
void TForm1::ConvertOne(BatchKind kind, const std::string& path)
{
    if (kind != BatchKind::PictureToWal) {
        ReadWalInto(path, Picture);
    } else {
        Picture.LoadPicture(path);
        // Checked before SaveAs, so a picture of a refused size produces no output file.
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
    QString path;
    // `path` stays empty if the dialog is cancelled or if an exception cuts the guarded call
    // short, and then nothing is opened.
    RunGuarded(this, [&] { path = RunDialog(*OpenDialog1()); });
    if (!path.isEmpty())
        OpenWalFile(path);
}

void TForm1::OpenWalFile(const QString& path)
{
    // Reading comes first, so a file that cannot be read changes neither the picture, the recent
    // list nor the view. `path` may be the string held by a recent-menu item; it is still valid
    // for ShowTexture because RecentListChanged only queues the rebuild that deletes the item.
    RunGuarded(this, [&] {
        WalLevels levels = ReadWalWithLevels(LocalPath(path), Picture);
        AddRecentFile(path);
        RecentListChanged();
        ShowTexture(std::move(levels), path);
    });
}

void TForm1::ImportPictureFile(const QString& path)
{
    RunGuarded(this, [&] {
        Picture.LoadPicture(LocalPath(path));
        if (!IsPowerOfTwoSide(Picture.Width) || !IsPowerOfTwoSide(Picture.Height)) {
            ShowError(kBadSize);
            // The load went straight into Picture, so the refused image has to be taken out again.
            // Picture is emptied and the view, palette marks and current file are reset with it;
            // otherwise the old texture would stay on show while Picture held the refused one.
            Picture.SetSize(0, 0);
            ShowTexture(LevelsOfPicture(Picture), QString());
            return;
        }
        AddRecentFile(path);
        RecentListChanged();
        // What Save... would write.
        ShowTexture(LevelsOfPicture(Picture), path);
    });
}

void TForm1::OpenRecentFile(const QString& path)
{
    // One that has gone is reported as Open... would report it, and leaves the list.
    if (!QFileInfo(path).isFile()) {
        RemoveRecentFile(path);
        RecentListChanged();
    }
    // Both openers add to the same list, so an entry may be a WAL or a picture and the extension
    // chooses the reader.
    if (IsWalName(path))
        OpenWalFile(path);
    else
        ImportPictureFile(path);
}

void TForm1::OpenNeighbour(int direction)
{
    // Without a current file there is no folder to step through.
    if (currentFile_.isEmpty())
        return;
    const QFileInfo current(currentFile_);
    // Hidden files are included and the match is case-sensitive, so "wall.WAL" is not a neighbour.
    // Sorting is left to the code below.
    QStringList names = current.dir().entryList({QStringLiteral("*.wal")},
                                                QDir::Files | QDir::Hidden | QDir::CaseSensitive, QDir::NoSort);
    // Name order as the batches use it: byte by byte.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return QFile::encodeName(a) < QFile::encodeName(b);
    });
    // The position is found by comparing names, not by looking the file up in the list. Stepping
    // therefore still works from an imported picture or from a file deleted in the meantime.
    const QByteArray here = QFile::encodeName(current.fileName());
    QString next;
    // With a.wal, b.wal and c.wal and b.wal on show, the forward loop stops at the first greater
    // name, c.wal. The backward loop runs on and keeps the last smaller one, a.wal. At either end
    // `next` stays empty and nothing happens, so there is no wrapping round.
    if (direction > 0) {
        for (const QString& name : names)
            if (QFile::encodeName(name) > here) {
                next = name;
                break;
            }
    } else {
        for (const QString& name : names)
            if (QFile::encodeName(name) < here)
                next = name;
    }
    if (!next.isEmpty())
        OpenWalFile(current.dir().filePath(next));
}

// The common last step of opening and importing. Picture must already hold the new image; `file`
// is empty when no file belongs to it, which also switches off OpenNeighbour and clears the name
// label.
void TForm1::ShowTexture(WalLevels levels, const QString& file)
{
    currentFile_ = file;
    Client->SetTexture(Picture, std::move(levels));
    // Marks the palette entries that some level with a picture uses. The levels are read back from
    // the view because the argument has been moved from, and an 8-bit index always fits the 256
    // flags.
    std::array<bool, 256> used{};
    for (const WalLevel& level : Client->Levels().levels)
        if (level.HasPicture())
            for (uint8_t index : level.pixels)
                used[index] = true;
    PaletteDock->SetTexture(Picture.Palette, used);
    // -1 stands for no cell, so the grid starts a new texture without a highlight.
    PaletteDock->Grid->SetHighlight(-1);
    UpdateViewMenu();
    UpdateStatus();
}

void TForm1::Save1Click()
{
    // The format does not depend on the name: whatever extension was typed, a WAL is written.
    SavePicture(&TForm1::SaveDialog2, [](const std::string&) { return SavedFormat::Wal; });
}

void TForm1::Import1Click()
{
    QString path;
    RunGuarded(this, [&] { path = RunDialog(*OpenDialog2()); });
    if (!path.isEmpty())
        ImportPictureFile(path);
}

// Here the extension of the chosen name selects the format.
void TForm1::Export1Click() { SavePicture(&TForm1::SaveDialog1, PictureFormatOf); }

void TForm1::Exportmiplevels1Click()
{
    RunGuarded(this, [&] {
        if (Picture.Empty() || !Client->HasTexture()) {
            ShowError(kOpenFirst);
            return;
        }
        QFileDialog* dialog = SaveDialog3();
        // Proposes a name beside the current file: /t/a.b.wal gives the folder /t and "a.b.png",
        // since only the last extension is dropped.
        if (!currentFile_.isEmpty()) {
            const QFileInfo file(currentFile_);
            dialog->setDirectory(file.absolutePath());
            dialog->selectFile(file.completeBaseName() + QStringLiteral(".png"));
        }
        const QString path = RunDialog(*dialog);
        if (path.isEmpty())
            return;
        // Takes the levels and palette held by the view, so a WAL's own mip levels are exported
        // and not ones made anew from Picture.
        ExportMipLevels(LocalPath(path), Client->Levels(), Client->Palette());
    });
}

// Takes the accessor and not a dialog, so the dialog is created only when there is a picture to
// save, and inside the guard. `formatOf` is given the final name, after the dialog has added its
// default suffix.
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

void TForm1::FormPaint(QPainter& painter, const QRect& area)
{
    // The picture's value for screen readers: what it shows, kept with what is painted.
    const QString shown = Picture.Width > 0 && Picture.Height > 0
                              ? QStringLiteral("Texture, %1 x %2 pixels").arg(Picture.Width).arg(Picture.Height)
                              : QStringLiteral("No texture");
    // Set only on a change, because painting happens often and each setting would notify the
    // accessibility tools.
    if (Client->accessibleDescription() != shown)
        Client->setAccessibleDescription(shown);
    if (BatchMode)
        return;
    Client->PaintCanvas(painter, area);
}

namespace {
// Gives texts such as "Zoom: 4x", or "File: none" for an empty value.
void SetAccessibleValue(QLabel* label, const QString& what, const QString& value)
{
    label->setAccessibleName(what + QStringLiteral(": ") + (value.isEmpty() ? QStringLiteral("none") : value));
}
}

// Rebuilds the labels from currentFile_, Picture and the view. It keeps nothing of its own, so it
// can be called after any change.
void TForm1::UpdateStatus()
{
    if (currentFile_.isEmpty()) {
        NameLabel->clear();
        NameLabel->setToolTip(QString());
    } else {
        const QFileInfo file(currentFile_);
        NameLabel->setText(file.fileName());
        NameLabel->setToolTip(QDir::toNativeSeparators(file.absolutePath()));
    }
    QString size;
    if (Client->HasTexture()) {
        const int k = Client->Level();
        const WalLevel& level = Client->Levels().levels[size_t(k)];
        // Tested first, because with all levels on show the size is that of the whole picture and
        // no single level applies. Otherwise the text gives the shown level's own size, as in "64
        // x 32, level 2 missing".
        if (Client->AllLevels())
            size = QStringLiteral("%1 x %2, all levels").arg(Picture.Width).arg(Picture.Height);
        else if (level.state == WalLevel::State::Missing)
            size = QStringLiteral("%1 x %2, level %3 missing").arg(level.width).arg(level.height).arg(k);
        else
            size = QStringLiteral("%1 x %2, level %3").arg(level.width).arg(level.height).arg(k);
    }
    SizeLabel->setText(size);
    ZoomLabel->setText(QStringLiteral("%1x").arg(Client->Zoom()) + (Client->Fitting() ? QStringLiteral(" (fit)") : QString()));
    // A screen reader reads a label by its accessible name: each names what
    // it tells and its value, also while it is empty on screen.
    SetAccessibleValue(NameLabel, QStringLiteral("File"), NameLabel->text());
    SetAccessibleValue(SizeLabel, QStringLiteral("Picture"), size);
    SetAccessibleValue(ZoomLabel, QStringLiteral("Zoom"), ZoomLabel->text());
    // The texel under a resting mouse may have changed along with the texture, so its text is
    // refreshed too.
    UpdateHover();
}

void TForm1::UpdateHover()
{
    const std::optional<TexView::Texel>& texel = Client->Hovered();
    // Off the picture, the label, its accessible value and the mark in the palette grid are all
    // cleared, so none of them keeps an old texel.
    if (!texel) {
        PixelLabel->clear();
        SetAccessibleValue(PixelLabel, QStringLiteral("Pixel"), QString());
        PaletteDock->Grid->SetHovered(-1);
        return;
    }
    const BgrQuad& e = Client->Palette()[size_t(texel->index)];
    // Each colour part is two hexadecimal digits filled with zeros: index 12 at 3, 7 with red 255,
    // green 128 and blue 0 reads "3, 7  index 12  #ff8000".
    PixelLabel->setText(QStringLiteral("%1, %2  index %3  #%4%5%6")
                            .arg(texel->x)
                            .arg(texel->y)
                            .arg(texel->index)
                            .arg(e.r, 2, 16, QLatin1Char('0'))
                            .arg(e.g, 2, 16, QLatin1Char('0'))
                            .arg(e.b, 2, 16, QLatin1Char('0')));
    SetAccessibleValue(PixelLabel, QStringLiteral("Pixel"), PixelLabel->text());
    PaletteDock->Grid->SetHovered(texel->index);
}

// Copies the view's state into the menu. The items ticked here have their commands on triggered,
// which setChecked does not emit, so no command runs as a result.
void TForm1::UpdateViewMenu()
{
    Actualsize1->setChecked(Client->IsActualSize());
    Fittowindow1->setChecked(Client->Fitting());
    // While the view is fitted, both zoom items stay enabled even if the factor is at a limit.
    Zoomin1->setEnabled(Client->Zoom() < kMaxZoom || Client->Fitting());
    Zoomout1->setEnabled(Client->Zoom() > kMinZoom || Client->Fitting());
    for (int k = 0; k < kWalLevels; ++k) {
        const WalLevel& level = Client->Levels().levels[size_t(k)];
        QAction* action = LevelActions[size_t(k)];
        QString text = QStringLiteral("Level %1").arg(k);
        if (Client->HasTexture()) {
            text += QStringLiteral(" (%1 x %2").arg(level.width).arg(level.height);
            if (level.state == WalLevel::State::Missing)
                text += QStringLiteral(", missing");
            else if (level.state == WalLevel::State::Filler)
                text += QStringLiteral(", no picture");
            text += QLatin1Char(')');
        }
        action->setText(text);
        // A missing level can still be chosen and only says so in its text, as in "Level 3 (32 x
        // 16, missing)"; a filler level is disabled.
        action->setEnabled(level.state != WalLevel::State::Filler);
        action->setChecked(k == Client->Level());
    }
}

void TForm1::UpdateWindowSizing()
{
    const bool resizable = !Client->IsActualSize();
    // ViewChanged also comes for changes that leave the sizing alone, and going on then would
    // reset the limits and size for nothing.
    if (resizable == resizable_)
        return;
    resizable_ = resizable;
    statusBar()->setSizeGripEnabled(resizable);
    // Back at actual size, the fixed view and the layout constraint together make the window
    // shrink or grow to fit around 256 x 256 again.
    if (!resizable) {
        Client->setFixedSize(kClientSide, kClientSide);
        layout()->setSizeConstraint(QLayout::SetFixedSize);
        return;
    }
    // The window keeps its size, and can be given another.
    const QSize now = size();
    layout()->setSizeConstraint(QLayout::SetDefaultConstraint);
    Client->setMinimumSize(64, 64);
    Client->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // SetFixedSize had pinned the window's own minimum and maximum to one size. Both have to be
    // opened again, or the window could not be resized despite the new constraint.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    resize(now);
}

void TForm1::PaletteCellClicked(int index)
{
    // A click on the highlighted cell clears it: with 12 highlighted, clicking 12 gives -1 and
    // clicking 40 gives 40. View and grid are both told, so they show the same state.
    const int highlight = Client->Highlight() == index ? -1 : index;
    Client->SetHighlight(highlight);
    PaletteDock->Grid->SetHighlight(highlight);
}

void TForm1::ApplyPreferences()
{
    const WindowPreferences p = ReadWindowPreferences();
    PaletteDock->setVisible(p.paletteDock);
    // Nothing stored, or actual size, is the state the constructor has already set up.
    if (p.zoom.isEmpty() || p.zoom == QLatin1String("actual"))
        return;
    bool isNumber = false;
    const int factor = p.zoom.toInt(&isNumber);
    // A stored text that is neither "fit" nor a whole number above kMinZoom and up to kMaxZoom is
    // ignored, and the window stays at actual size.
    if (p.zoom != QLatin1String("fit") && (!isNumber || factor <= kMinZoom || factor > kMaxZoom))
        return;
    // Resizable first, at the size it had, then zoomed to fit that size.
    Client->SetZoom(2);
    // Works only after the zoom step above: leaving actual size reaches UpdateWindowSizing through
    // ViewChanged, and until then the layout holds the window at its fixed size. A size that was
    // never stored is invalid and is skipped.
    if (p.size.isValid())
        resize(p.size);
    if (p.zoom == QLatin1String("fit"))
        Client->FitToWindow();
    else
        Client->SetZoom(factor);
}

void TForm1::SavePreferences()
{
    WindowPreferences p;
    p.zoom = ZoomPreference(*Client);
    // At actual size the window's size follows from its contents, so it is left invalid, which
    // ApplyPreferences understands as no size.
    if (!Client->IsActualSize())
        p.size = size();
    // isVisible() is false for a dock in a hidden window. The value is right here because
    // closeEvent saves before the window is hidden.
    p.paletteDock = PaletteDock->isVisible();
    WriteWindowPreferences(p);
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // A batch's window keeps nothing: its zoom is never the user's choice.
    if (!BatchMode)
        SavePreferences();
    QMainWindow::closeEvent(event);
}

void TForm1::dragEnterEvent(QDragEnterEvent* event)
{
    // A drag without a usable file is not accepted, so the source can show that it will not be
    // taken.
    if (!DroppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event)
{
    const QString path = DroppedFile(event->mimeData());
    if (path.isEmpty())
        return;
    event->acceptProposedAction();
    // The drag's source waits until the drop returns: the file is opened (and
    // any error box shown) afterwards.
    QTimer::singleShot(0, this, [this, path] {
        // Runs from the event loop after the drop event is gone, which is why the path was
        // captured by value. As with the recent list, the extension chooses the reader.
        if (IsWalName(path))
            OpenWalFile(path);
        else
            ImportPictureFile(path);
    });
}
