/*
 * Runs the main window: builds the menus and tool windows, then turns menu, key, drop and timer
 * events into changes to the one model on show. An open loads straight into Model, while a reload
 * reads into a record of its own and swaps it in once that has worked. Both then restart the frame
 * clock, enable the commands, renew the file watch and refresh the properties. source_ and
 * shownModelBytes_ go with Model and have to be kept in step with it. Work that may throw mostly
 * runs inside RunGuarded, so the lines after such a block run even when the block failed.
 */
#include "meshscope/shell/modelu.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QRegularExpression>
#include <QUrl>
#include <QShowEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <tuple>
#include <utility>
#include <cerrno>

#include "fastbmp/pngfile.h"
#include "importer/importer.h"
#include "importer/sourcebuild.h"
#include "platform/errorbox.h"
#include "platform/filedialog.h"
#include "platform/fileio.h"
#include "platform/ioerror.h"
#include "platform/notify.h"
#include "platform/seam.h"
#include "platform/transient.h"
#include "platform/windowsystem.h"
#include "meshscope/export/modelexport.h"
#include "meshscope/gamedata/diru.h"
#include "meshscope/gamedata/optu.h"
#include "meshscope/gamedata/paku.h"
#include "meshscope/gamedata/skins.h"
#include "meshscope/gamedata/skinu.h"
#include "platform/logmessage.h"
#include "mvm/models.h"
#include "meshscope/gamedata/qorwals.h"
#include "meshscope/model/playback.h"
#include "meshscope/model/reloadkeep.h"
#include "pak/pakarchive.h"
#include "pak/pakfiles.h"
#include "platform/paths.h"
#include "meshscope/model/viewerstate.h"
#include "meshscope/shell/aboutu.h"
#include "meshscope/shell/frameu.h"
#include "meshscope/shell/mesu.h"
#include "meshscope/shell/modelwatch.h"
#include "meshscope/shell/propertiesu.h"
#include "meshscope/shell/preferences.h"
#include "meshscope/shell/recentfiles.h"
#include "meshscope/shell/settings.h"
#include "meshscope/shell/settingsfile.h"
#include "meshscope/shell/windows.h"
#include "meshscope/view/scene.h"
#include "meshscope/view/skybox.h"
#include "meshscope/view/texu.h"
#include "meshscope/view/viewu.h"

namespace {

// The file dialogs go through seams like this one: Run is handed the Exec function as the dialog
// to use, and the matching Set function can put another in its place.
Seam<QString(QWidget* parent, const QString& fileName)> openModelDialog;

// Returns an empty string when the user cancels, which the caller takes as nothing to do.
QString ExecOpenModelDialog(QWidget* parent, const QString& fileName)
{
    QFileDialog dialog(parent);
    PrepareFileDialog(dialog, QStringLiteral("OpenDialog1"), QFileDialog::AcceptOpen);
    // 3D files are built into a model as they are opened.
    const QString sources = QString::fromStdString(ImportableModelPatterns());
    // The importer's patterns go straight between the parentheses of a Qt name filter, where
    // patterns are set apart by spaces.
    dialog.setNameFilters({QStringLiteral("Qorvane model files (*.mvm)"),
                           QStringLiteral("Models and 3D files (*.mvm ") + sources + QLatin1Char(')'),
                           QStringLiteral("3D files (") + sources + QLatin1Char(')')});
    // The file name is a folder at first (the data directory), later the last
    // model chosen: start in that folder, with that file selected.
    const QFileInfo start(fileName);
    if (!fileName.isEmpty() && start.isDir()) {
        dialog.setDirectory(fileName);
    } else if (!fileName.isEmpty()) {
        // A last model that has since been deleted is no folder, so it comes here too and the
        // dialog starts in the folder it lay in.
        dialog.setDirectory(start.absolutePath());
        dialog.selectFile(start.fileName());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

// Paths leave Qt as the bytes the file system uses, since the code outside Qt takes them as
// std::string. ModelFiles goes the other way with decodeName.
std::string LocalPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

Seam<QString(QWidget* parent, const QString& folder, const QString& name)> savePictureDialog;

QString ExecSavePictureDialog(QWidget* parent, const QString& folder, const QString& name)
{
    QFileDialog dialog(parent, QStringLiteral("Save picture"));
    PrepareFileDialog(dialog, QStringLiteral("SavePictureDialog"), QFileDialog::AcceptSave);
    dialog.setNameFilters({QStringLiteral("PNG picture (*.png)"), QStringLiteral("JPEG picture (*.jpg)")});
    dialog.setDefaultSuffix(QStringLiteral("png"));
    // The suffix follows the chosen filter: a typed "shot" comes back as "shot.jpg" under the JPEG
    // filter and as "shot.png" under the other. EncodePicture picks the format from that ending,
    // so the filter has its effect through the name alone.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
        dialog.setDefaultSuffix(filter.contains(QLatin1String("*.jpg")) ? QStringLiteral("jpg") : QStringLiteral("png"));
    });
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        dialog.setDirectory(folder);
    dialog.selectFile(name);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

// Preference keys (preferences.ini).
const QString kSmoothKey = QStringLiteral("Playback/SmoothAnimation");
// A stored speed is checked against kPlaybackSpeeds when it is read, since the preferences may
// hold another number.
const QString kSpeedKey = QStringLiteral("Playback/Speed");
const QString kFitNewKey = QStringLiteral("View/FitNewModels");
const QString kPictureFolderKey = QStringLiteral("Pictures/Folder");
const QString kPackagesPlaceKey = QStringLiteral("PackageBrowser/Geometry");
const QString kPackagesVisibleKey = QStringLiteral("PackageBrowser/Visible");
const QString kPropertiesPlaceKey = QStringLiteral("Properties/Geometry");
const QString kReloadOnChangeKey = QStringLiteral("View/ReloadOnChange");
// This key and the four after it belong to the items of the "Show" menu. BuildMenu reads them
// through its table and ShowAid1Click writes them one by one, so a new aid needs a key, a table
// row and a line there.
const QString kShowWireframeKey = QStringLiteral("View/ShowWireframe");
const QString kShowNormalsKey = QStringLiteral("View/ShowNormals");
const QString kShowBoxKey = QStringLiteral("View/ShowBoundingBox");
const QString kShowAxesKey = QStringLiteral("View/ShowAxes");
const QString kShowGridKey = QStringLiteral("View/ShowGrid");

// A model read afresh, not yet on show.
struct FreshModel {
    TModel model;
    std::vector<uint8_t> bytes;                   // what Save model as writes
    std::vector<std::vector<uint8_t>> standIns;   // a 3D file's materials' pictures
};

// The bytes of the entry `name` of the package at `pakPath`.
std::vector<uint8_t> ReadPackageEntry(const std::string& pakPath, const std::string& name)
{
    // The package and its directory are read afresh on each call, so a reload finds the entry
    // where it lies now. A package that was rebuilt may hold it at another offset or not at all.
    const InputFile file(pakPath);
    const PakDirectory directory(file);
    const size_t k = directory.Find(name);
    if (k == PakDirectory::npos)
        throw QorError("the package " + ExtractFileName(pakPath) + " no longer holds " + name);
    return ReadPakEntry(file, directory.Entry(k));
}

// A model taken from a package is opened under the caption "pakN.pak:PATH".
bool PackageCaption(const QString& caption, QString& package, QString& entry)
{
    // "pak0.pak:models/a/tris.mvm" gives "pak0.pak" and "models/a/tris.mvm". The pattern is
    // anchored and wants digits after "pak", so a plain path or "mypak.pak:x" does not match, and
    // the two results are then left untouched.
    static const QRegularExpression pattern(QStringLiteral("^(pak[0-9]+\\.pak):(.+)$"));
    const QRegularExpressionMatch match = pattern.match(caption);
    if (!match.hasMatch())
        return false;
    package = match.captured(1);
    entry = match.captured(2);
    return true;
}

// The smooth-playback repaint: at most 60 a second.
constexpr int kSmoothRepaintMs = 17;
Seam<QString(QWidget* parent, const QString& suggested)> exportModelDialog;

struct ExportFilter {
    const char* text;
    const char* suffix;
};
// The dialog reports the chosen filter by its text and the code below compares that text whole, so
// no two texts may be alike. The first row is what a suggested name with some other ending gets.
const ExportFilter kExportFilters[] = {{"glTF binary (*.glb)", "glb"}, {"glTF (*.gltf)", "gltf"}, {"OBJ (*.obj)", "obj"}};

QString ExecExportModelDialog(QWidget* parent, const QString& suggested)
{
    QFileDialog dialog(parent, QStringLiteral("Export model"));
    PrepareFileDialog(dialog, QStringLiteral("ExportDialog1"), QFileDialog::AcceptSave);
    QStringList filters;
    for (const auto& f : kExportFilters)
        filters << QString::fromLatin1(f.text);
    dialog.setNameFilters(filters);
    const QFileInfo start(suggested);
    // The filter is set from the ending of the suggested name, so the format of the last export is
    // already chosen when the dialog opens.
    for (const auto& f : kExportFilters)
        if (start.suffix() == QLatin1String(f.suffix))
            dialog.selectNameFilter(QString::fromLatin1(f.text));
    dialog.setDirectory(start.absolutePath());
    dialog.selectFile(start.fileName());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    // A name without one of the three extensions gets the chosen filter's.
    QString path = dialog.selectedFiles().first();
    ExportFormat format;
    // "gun.v2" under the OBJ filter becomes "gun.v2.obj", while a typed "gun.glb" keeps its ending
    // whichever filter is chosen. The call is used for its yes or no; the format it fills in is
    // not looked at here.
    if (!ExportFormatOf(LocalPath(path), format)) {
        for (const auto& f : kExportFilters)
            if (dialog.selectedNameFilter() == QLatin1String(f.text))
                path += QLatin1Char('.') + QLatin1String(f.suffix);
    }
    return path;
}

// Where the export dialog starts: the folder of the last export (else the
// model's own), the model's name, the format of the last export.
QString SuggestedExportPath(const QString& modelPath, const QString& modelName)
{
    const QFileInfo last(Preferences().value(QStringLiteral("Export/LastPath")).toString());
    const QString folder = last.filePath().isEmpty() ? QFileInfo(modelPath).absolutePath() : last.absolutePath();
    const QString suffix = last.suffix().isEmpty() ? QStringLiteral("glb") : last.suffix();
    // After an export to /out/a.gltf, a model named tris is suggested as /out/tris.gltf. With no
    // export so far it is tris.glb in the model's own folder.
    return folder + QLatin1Char('/') + modelName + QLatin1Char('.') + suffix;
}

// Each text is the menu caption and also the name given to LoadSkyBox, and black1Click finds the
// item again by it, so the texts must differ. "none" has to stay first: BuildMenu ticks the first
// item as the starting choice without loading anything.
const char* const kSkyboxItems[] = {"none",  "black",  "e1m1",   "e2m1", "e2m2", "e2m3", "e2m4",
                                    "e3m1",  "e3m2",   "e3m4",   "e3m5", "e3m6", "e3mtn", "e3mtn2a",
                                    "e3mtn5", "e4m1",  "e4m2",   "e4m3", "e4m5", "e4m6", "warp"};

} // namespace

void SetOpenModelDialog(OpenModelDialog dialog) { openModelDialog.Set(std::move(dialog)); }

void SetSavePictureDialog(SavePictureDialog dialog) { savePictureDialog.Set(std::move(dialog)); }

// Turns a picture into the bytes of a file and chooses the format by the ending of `path`: ".jpg"
// gives JPEG, other names give PNG. Nothing is written to disk here, so a picture that cannot be
// encoded leaves an existing file alone.
std::vector<uint8_t> EncodePicture(const QImage& picture, const QString& path)
{
    // Three bytes a pixel without alpha. A null picture, as ViewPicture gives when there is no
    // view, stays null through the conversion and is refused by the next check.
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    if (rgb.isNull() || rgb.width() <= 0 || rgb.height() <= 0)
        throw QorError("There is no picture to save");
    if (path.endsWith(QLatin1String(".jpg"))) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpg");
        writer.setQuality(92);
        if (!writer.write(rgb))
            throw QorError("Cannot write a JPEG picture: " + writer.errorString().toStdString());
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }
    PngPicture png;
    png.width = rgb.width();
    png.height = rgb.height();
    png.color = PngColor::Rgb;
    // QImage pads each row to a multiple of four bytes, while the PNG pixels are packed. A picture
    // 5 pixels wide has 15 bytes of colour in a row of 16, so the rows are copied one by one.
    const size_t rowBytes = static_cast<size_t>(rgb.width()) * 3;
    png.pixels.resize(rowBytes * static_cast<size_t>(rgb.height()));
    for (int y = 0; y < rgb.height(); ++y)
        std::copy_n(rgb.constScanLine(y), rowBytes, png.pixels.data() + rowBytes * static_cast<size_t>(y));
    return EncodePng(png);
}
void SetExportModelDialog(ExportModelDialog dialog) { exportModelDialog.Set(std::move(dialog)); }

namespace {

Seam<QString(QWidget* parent, const QString& suggested)> saveModelDialog;

QString ExecSaveModelDialog(QWidget* parent, const QString& suggested)
{
    QFileDialog dialog(parent, QStringLiteral("Save model as"));
    PrepareFileDialog(dialog, QStringLiteral("SaveModelDialog1"), QFileDialog::AcceptSave);
    dialog.setNameFilter(QStringLiteral("Qorvane model files (*.mvm)"));
    dialog.setDefaultSuffix(QStringLiteral("mvm"));
    const QFileInfo start(suggested);
    dialog.setDirectory(start.absolutePath());
    dialog.selectFile(start.fileName());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

} // namespace

void SetSaveModelDialog(SaveModelDialog dialog) { saveModelDialog.Set(std::move(dialog)); }

// The steps stand in the order they need each other: the preferences give the speed before the
// timers take their intervals, the menu exists before LoadSettings ticks its items, and the tool
// windows exist before it places them. On a first run LoadSettings also shows the options dialog
// from in here.
TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("TMainForm"));
    setWindowTitle(QStringLiteral("Qorvane model viewer"));
    setGeometry(273, 210, 696, 480);
    // The tool windows are transient for this window (they stay above it, not
    // above other programs). Qt can say so to the window manager only if this
    // window's native window exists when a tool window is first shown, and
    // the settings show them before this window is shown.
    create();

    MdiArea = new QMdiArea(this);
    MdiArea->setObjectName(QStringLiteral("MdiArea"));
    setCentralWidget(MdiArea);

    // The speed kept from the last run; 15 frames a second is the 67 ms of
    // the timer's design.
    const int speed = Preferences().value(kSpeedKey, kDefaultPlaybackSpeed).toInt();
    // The default speed stands unless the stored one is among kPlaybackSpeeds, so the timer's
    // interval and the steps of ChangeSpeed start from a speed that is on offer.
    Playback = PlaybackState{};
    if (std::find(kPlaybackSpeeds.begin(), kPlaybackSpeeds.end(), speed) != kPlaybackSpeeds.end())
        Playback.speed = speed;

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(FrameInterval(Playback.speed));
    connect(Timer1, &QTimer::timeout, this, &TMainForm::Timer1Timer);

    // This timer asks for repaints and leaves the frame alone. Timer1 moves the frame, and
    // CurrentBlend works out how far the paint is between two of them.
    SmoothTimer = new QTimer(this);
    SmoothTimer->setObjectName(QStringLiteral("SmoothTimer"));
    SmoothTimer->setTimerType(Qt::PreciseTimer);
    SmoothTimer->setInterval(kSmoothRepaintMs);
    connect(SmoothTimer, &QTimer::timeout, this, [] { RequestViewRepaint(); });

    BuildMenu();
    setAcceptDrops(true);

    InstallNotifySink();

    ModelWatch = new TModelWatch(this);
    connect(ModelWatch, &TModelWatch::Changed, this, [this] { Reload1Click(); });

    ViewerWindows& windows = Windows();
    // `windows` refers to the one shared record, so each pointer set below can be seen at once
    // through Windows(). LoadSettings and ToolWindows rely on that while this constructor is still
    // running.
    windows = ViewerWindows{};
    windows.mainForm = this;

    // Made without a parent: the MDI area takes the view over in addSubWindow, and it is deleted
    // with the area.
    auto* view = new TViewForm;
    MdiArea->addSubWindow(view, Qt::FramelessWindowHint);
    view->showMaximized();
    windows.viewForm = view;
    ViewGLScope::SetView(view);
    // These hooks let code that knows nothing of the view ask it for a repaint or run work inside
    // a ViewGLScope. They depend on the view, so the destructor takes them out again.
    SetViewRepaintHook([view] { view->Invalidate(); });
    SetViewContextHook([](const std::function<void()>& work) {
        ViewGLScope gl;
        work();
    });
    // trigger() flips the tick before the handler runs, and Animate1Click starts or stops the
    // timer by that tick. Calling the handler directly would leave the animation as it was.
    view->OnAnimateKey = [this] { Animate1->trigger(); };
    view->OnSpeedKey = [this](int step) { ChangeSpeed(step); };
    view->OnFitKey = [this] { FitModel1Click(); };
    view->OnReloadKey = [this] {
        if (Reload1->isEnabled())
            Reload1Click();
    };
    view->BlendSource = [this] { return CurrentBlend(); };

    windows.messageForm = new TMessageform(this);
    windows.wireForm = new TWireForm(this);
    windows.frameForm = new TFrameForm(this);
    windows.aboutBox = new TAboutBox(this);
    windows.dirForm = new TDirForm(this);
    windows.optionsForm = new TOptionsForm(this);
    windows.optionsForm->DirChooser = windows.dirForm;
    windows.skinForm = new TSkinForm(this);
    PropertiesForm = new TPropertiesForm(this);
    // The place is stored whenever the window hides. The destructor empties this function first,
    // because child windows are destroyed after its body has run, when a call back into this
    // window would come too late.
    PropertiesForm->OnHidden = [this] { Preferences().setValue(kPropertiesPlaceKey, PropertiesForm->saveGeometry()); };
    // The tool windows say when the user closes them; their ticks follow.
    connect(windows.messageForm, &TMessageform::Closed, this, [this] { Messages1->setChecked(false); });
    connect(windows.frameForm, &TFrameForm::Closed, this, [this] { Frames1->setChecked(false); });
    connect(windows.skinForm, &TSkinForm::Closed, this, [this] { Skins1->setChecked(false); });
    LoadSettings();

    // Newer windows keep their places in the preferences, not in the settings file.
    TPakForm* packages = windows.pakForm = new TPakForm(this);
    const QByteArray place = Preferences().value(kPackagesPlaceKey).toByteArray();
    if (!place.isEmpty())
        packages->restoreGeometry(place);
    // Place and visibility are stored as the window opens and closes, so they are kept even on
    // "Exit", which passes by closeEvent.
    connect(packages, &TPakForm::Opened, this, [this, packages] { SavePackagesPlace(packages->isVisible()); });
    connect(packages, &TPakForm::Closed, this, [this] { SavePackagesPlace(false); });
    connect(packages, &TPakForm::ModelChosen, this,
            [this](const QString& file, const QString& caption) { OpenModelFile(file, caption); });
    // The package window belongs to this one, so it may have to wait until this window is on the
    // screen.
    if (Preferences().value(kPackagesVisibleKey).toBool())
        ShowAsChild([packages] { packages->Open(); });
    RepaintAfterResizes(this);
}

// Ties each tool window to its index in the stored places and to its menu item. LoadSettings and
// SaveSettings both walk this list, so a window added here is restored and saved alike. The
// windows and the menu must exist by then.
std::vector<TMainForm::ToolWindow> TMainForm::ToolWindows() const
{
    const ViewerWindows& w = Windows();
    return {
        {kFrameFormPlace, w.frameForm, Frames1},
        {kSkinFormPlace, w.skinForm, Skins1},
        {kMessageFormPlace, w.messageForm, Messages1},
    };
}

void TMainForm::LoadSettings()
{
    bool firstRun = false;
    const ViewerSettings values = ReadSettingsFile(firstRun);
    TOptionsForm* options = Windows().optionsForm;
    ShowDataDirectory(options->QorPath, values.qorPath);
    // First run: the user sets the data directory before anything else.
    if (firstRun) {
        // Runs before the open dialog's starting folder is set below, so that dialog starts in the
        // directory just chosen.
        options->exec();
        ConfirmDataDirectory();  // kept like a typed one
    }
    SetOpenDialogFileName(options->QorPath->text());
    const bool placed = WindowsHavePlaces();
    // Kept for SaveSettings: where windows have no places of their own, it writes these positions
    // back in place of whatever the windows report.
    storedPositions_.assign(values.places.size(), {0, 0});
    for (const ToolWindow& tool : ToolWindows()) {
        const WindowPlace& place = values.places[tool.place];
        storedPositions_[tool.place] = {place.left, place.top};
        if (placed) {
            PlaceToolWindow(tool.window, place);
        } else {
            WindowPlace sized = place;  // the compositor places it
            // Hidden for now: ShowAsChild below shows it, at once or when the main window is on
            // the screen.
            sized.visible = false;
            PlaceToolWindow(tool.window, sized);
            if (place.visible)
                ShowAsChild([window = tool.window] { window->show(); });
        }
        // The tick follows the settings even while the window still waits in childShows_.
        tool.viewItem->setChecked(place.visible);
    }
}

// Shows a tool window now where windows have places or once the wait in showEvent is over; until
// then `show` is queued and run at the end of that wait. A queued function outlives its caller, so
// it must capture by value, as the callers here do.
void TMainForm::ShowAsChild(std::function<void()> show)
{
    if (childrenMayShow_ || WindowsHavePlaces())
        show();
    else
        childShows_.push_back(std::move(show));
}

void TMainForm::SaveSettings()
{
    // Starting from the defaults gives a value to the places that none of the tool windows fills.
    ViewerSettings values = DefaultViewerSettings();
    values.qorPath = DataDirectoryToStore(Windows().optionsForm->QorPath);
    const bool placed = WindowsHavePlaces();
    for (const ToolWindow& tool : ToolWindows()) {
        WindowPlace place = ToolWindowPlace(tool.window);
        // Replaces the position alone; size and visibility still come from the window as it
        // stands. The size check covers a save made before LoadSettings has filled the list.
        if (!placed && tool.place < storedPositions_.size())
            std::tie(place.left, place.top) = storedPositions_[tool.place];
        values.places[tool.place] = place;
    }
    WriteSettingsFile(values, !placed);
}

// `visible` is handed in, not asked of the window, because at its Closed signal the answer has to
// be no whatever the window itself would say at that moment.
void TMainForm::SavePackagesPlace(bool visible)
{
    QSettings& prefs = Preferences();
    prefs.setValue(kPackagesPlaceKey, Windows().pakForm->saveGeometry());
    prefs.setValue(kPackagesVisibleKey, visible);
}

TMainForm::~TMainForm()
{
    // FormDestroy
    PropertiesForm->OnHidden = {};
    FreeModel(Model);
    // The hooks and the notify sink hold pointers to this window or its view and would outlive
    // both, so they are emptied while the two still exist.
    SetViewRepaintHook({});
    SetViewContextHook({});
    ViewGLScope::SetView(nullptr);
    SetNotifySink({});
    // The textures go with the view's context, which ends with this window.
    Model.skinTextures.fill(0);
    // The windows themselves are children and are deleted after this body; emptying the record
    // leaves no pointers to them behind.
    Windows() = ViewerWindows{};
}

void TMainForm::BuildMenu()
{
    // Makes an item, names it and connects it to `handler`. The signal is triggered, not toggled,
    // so a setChecked from code, as when the preferences are read below, runs no handler and
    // writes no preference.
    auto action = [this](QMenu* menu, const char* text, const char* name, void (TMainForm::*handler)(),
                         bool checkable = false) {
        QAction* a = menu->addAction(QString::fromLatin1(text));
        a->setObjectName(QString::fromLatin1(name));
        a->setCheckable(checkable);
        connect(a, &QAction::triggered, this, handler);
        return a;
    };

    QMenu* file = menuBar()->addMenu(QStringLiteral("File"));
    file->setObjectName(QStringLiteral("File1"));
    OpenModel1 = action(file, "Open model...", "OpenModel1", &TMainForm::OpenModel1Click);
    OpenRecent1 = file->addMenu(QStringLiteral("Open recent"));
    OpenRecent1->setObjectName(QStringLiteral("OpenRecent1"));
    connect(OpenRecent1, &QMenu::aboutToShow, this, &TMainForm::OpenRecent1Show);
    // Filled once now, so the submenu has its items before it is first about to show.
    OpenRecent1Show();
    // Made by hand because Reload1Click returns a bool and the helper above takes handlers that
    // return nothing.
    Reload1 = file->addAction(QStringLiteral("Reload"));
    Reload1->setObjectName(QStringLiteral("Reload1"));
    Reload1->setShortcut(QKeySequence(Qt::Key_F5));
    Reload1->setEnabled(false);
    connect(Reload1, &QAction::triggered, this, [this] { Reload1Click(); });
    BrowsePackages1 = action(file, "Browse packages...", "BrowsePackages1", &TMainForm::BrowsePackages1Click);
    ExportModel1 = action(file, "Export model...", "ExportModel1", &TMainForm::ExportModel1Click);
    ExportModel1->setEnabled(false);
    SaveModelAs1 = action(file, "Save model as...", "SaveModelAs1", &TMainForm::SaveModelAs1Click);
    SaveModelAs1->setEnabled(false);
    SavePicture1 = action(file, "Save picture...", "SavePicture1", &TMainForm::SavePicture1Click);
    CopyPicture1 = action(file, "Copy picture", "CopyPicture1", &TMainForm::CopyPicture1Click);
    CopyPicture1->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+C")));
    file->addSeparator();
    Properties1 = action(file, "Properties...", "Properties1", &TMainForm::Properties1Click);
    Properties1->setEnabled(false);
    file->addSeparator();
    Exit1 = action(file, "Exit", "Exit1", &TMainForm::Exit1Click);

    QMenu* view = menuBar()->addMenu(QStringLiteral("View"));
    view->setObjectName(QStringLiteral("View1"));
    Messages1 = action(view, "Messages", "Messages1", &TMainForm::Messages1Click, true);
    Skins1 = action(view, "Skins", "Skins1", &TMainForm::Skins1Click, true);
    Frames1 = action(view, "Frames", "Frames1", &TMainForm::Frames1Click, true);
    N2Dskin1 = action(view, "Skin wireframe", "N2Dskin1", &TMainForm::N2Dskin1Click);
    view->addSeparator();
    Show1 = view->addMenu(QStringLiteral("Show"));
    Show1->setObjectName(QStringLiteral("Show1"));
    // `item` is the address of the member that is to receive the action, since the members are not
    // yet set when the table is made. `key` is a pointer so the rows can share the constants
    // above.
    struct Aid {
        QAction** item;
        const char* text;
        const char* name;
        const QString* key;
    };
    const Aid aids[] = {{&ShowWireframe1, "Wireframe", "ShowWireframe1", &kShowWireframeKey},
                        {&ShowNormals1, "Normals", "ShowNormals1", &kShowNormalsKey},
                        {&ShowBox1, "Bounding box", "ShowBox1", &kShowBoxKey},
                        {&ShowAxes1, "Origin and axes", "ShowAxes1", &kShowAxesKey},
                        {&ShowGrid1, "Floor grid", "ShowGrid1", &kShowGridKey}};
    for (const Aid& aid : aids) {
        *aid.item = action(Show1, aid.text, aid.name, &TMainForm::ShowAid1Click, true);
        (*aid.item)->setChecked(Preferences().value(*aid.key, false).toBool());
    }
    // The values go in by position: wireframe, normals, box, axes, grid. ShowAid1Click fills the
    // flags in the same order and stores them by name, so a new aid must take the same place in
    // both.
    ShownAids = {ShowWireframe1->isChecked(), ShowNormals1->isChecked(), ShowBox1->isChecked(),
                 ShowAxes1->isChecked(), ShowGrid1->isChecked()};
    ReloadOnChange1 = action(view, "Reload on change", "ReloadOnChange1", &TMainForm::ReloadOnChange1Click, true);
    ReloadOnChange1->setChecked(Preferences().value(kReloadOnChangeKey, false).toBool());
    view->addSeparator();
    Front1 = action(view, "Front", "Front1", &TMainForm::Front1Click);
    Side1 = action(view, "Side", "Side1", &TMainForm::Side1Click);
    N3d1 = action(view, "3D", "N3d1", &TMainForm::N3d1Click);
    Weapon1 = action(view, "Weapon", "Weapon1", &TMainForm::Weapon1Click);
    FitModel1 = action(view, "Fit model", "FitModel1", &TMainForm::FitModel1Click);
    FitModel1->setShortcut(QKeySequence(Qt::Key_F));

    QMenu* options = menuBar()->addMenu(QStringLiteral("Options"));
    options->setObjectName(QStringLiteral("Options1"));
    Animate1 = action(options, "Animate", "Animate1", &TMainForm::Animate1Click, true);
    SmoothAnimation1 =
        action(options, "Smooth animation", "SmoothAnimation1", &TMainForm::SmoothAnimation1Click, true);
    SmoothAnimation1->setChecked(Preferences().value(kSmoothKey, false).toBool());
    FitNewModels1 = action(options, "Fit new models", "FitNewModels1", &TMainForm::FitNewModels1Click, true);
    FitNewModels1->setChecked(Preferences().value(kFitNewKey, false).toBool());
    options->addSeparator();
    Skybox1 = options->addMenu(QStringLiteral("Skybox"));
    Skybox1->setObjectName(QStringLiteral("Skybox1"));
    SkyboxGroup = new QActionGroup(this);
    SkyboxGroup->setObjectName(QStringLiteral("SkyboxGroup"));
    SkyboxGroup->setExclusive(true);
    for (const char* item : kSkyboxItems) {
        QAction* a = Skybox1->addAction(QString::fromLatin1(item));
        // "black" gives the object name "black1" and "e1m1" gives "e1m11"; the caption stays as it
        // is in the table.
        a->setObjectName(QString::fromLatin1(item) + QLatin1Char('1'));
        a->setCheckable(true);
        SkyboxGroup->addAction(a);
        connect(a, &QAction::triggered, this, [this, a] { black1Click(a->text()); });
    }
    QAction* none = SkyboxGroup->actions().first();
    none->setChecked(true);
    Skybox1->setDefaultAction(none);
    // The item of the sky now on show. Starting with "none" gives a first choice that fails to
    // load something to go back to.
    skyItem_ = none;
    options->addSeparator();
    More1 = action(options, "More...", "More1", &TMainForm::More1Click);

    QMenu* help = menuBar()->addMenu(QStringLiteral("Help"));
    help->setObjectName(QStringLiteral("Help1"));
    About1 = action(help, "About", "About1", &TMainForm::About1Click);
}

// Called from the constructor and again by Reload1Click, which puts a sink of its own in place
// while it reads.
void TMainForm::InstallNotifySink()
{
    // The format code reports what it detects itself ("Wrong model version")
    // through the viewer's own error box.
    SetNotifySink([this](const std::string& text) {
        ShowErrorBox(this, QStringLiteral("Error"), QString::fromStdString(text));
    });
}

void TMainForm::SetOpenDialogFileName(const QString& fileName) { openDialogFileName_ = fileName; }

QString TMainForm::OpenDialogFileName() const { return openDialogFileName_; }

void TMainForm::OpenModel1Click()
{
    const QString path = openModelDialog.Run(ExecOpenModelDialog, this, openDialogFileName_);
    if (path.isEmpty())
        return;
    OpenModelFile(path);
}

void TMainForm::OpenRecent1Show()
{
    // The menu owns its items, so this deletes the old ones and nothing piles up as the menu is
    // shown again and again.
    OpenRecent1->clear();
    const QStringList models = RecentModels();
    int number = 0;
    for (const QString& path : models) {
        QString text = path;
        text.replace(QLatin1Char('&'), QStringLiteral("&&"));  // not a mnemonic
        QAction* item = OpenRecent1->addAction(text);
        item->setObjectName(QStringLiteral("RecentModel%1").arg(++number));
        // Asked each time the menu opens: a file that is gone is greyed but stays listed, and it
        // can be chosen again once it is back.
        item->setEnabled(QFileInfo(path).isFile());
        // The path is captured by value, since the list it came from ends with this call while the
        // item lives on.
        connect(item, &QAction::triggered, this, [this, path] { OpenModelFile(path); });
    }
    OpenRecent1->addSeparator();
    QAction* clear = OpenRecent1->addAction(QStringLiteral("Clear list"));
    clear->setObjectName(QStringLiteral("ClearList1"));
    clear->setEnabled(!models.isEmpty());
    connect(clear, &QAction::triggered, this, [] { RunGuarded(nullptr, [] { ClearRecentModels(); }); });
}

// `caption` is empty for a file of the user's own and "pakN.pak:PATH" for an entry the package
// browser took out. The old model is freed before the new one is read, so a failed read leaves
// nothing on show, unlike a failed reload. The calls after the guarded block run either way, so
// commands, watch and properties match whatever came of it.
void TMainForm::OpenModelFile(const QString& path, const QString& caption)
{
    // A model taken from a package lies in the private temporary folder: the
    // next open dialog keeps starting where the user last chose a file.
    if (caption.isEmpty())
        openDialogFileName_ = path;
    // What a reload reads again: the package entry itself, not the copy in
    // the temporary folder that the next extraction overwrites.
    source_ = {path, {}};
    QString package, entry;
    // With the data directory /qor, the caption "pak0.pak:models/a/tris.mvm" makes the source the
    // file /qor/pak0.pak and the entry "models/a/tris.mvm". Without a match the entry stays empty,
    // which ReadModelSource takes as a plain file.
    if (PackageCaption(caption, package, entry))
        source_ = {QFile::decodeName(QByteArray::fromStdString(DataDirectory())) + QLatin1Char('/') + package,
                   entry.toStdString()};

    ViewerWindows& windows = Windows();
    // Any error ends the sequence at its step and is shown in the standard
    // box; the steps after it do not run.
    RunGuarded(this, [&] {
        FreeModel(Model);
        // Emptied before the load, so a load that throws cannot leave the previous model's bytes
        // to be saved under the new name.
        shownModelBytes_.clear();
        windows.frameForm->ClearFrameList();
        CurrentFrame = 0;
        LogMessage("Loading: " + path.toStdString());
        const std::string local = LocalPath(path);
        if (IsImportableModelFile(local)) {
            SourceBuild built;
            try {
                built = BuildSourceFile(local);
            } catch (const QorError& e) {
                // The box names the 3D file, as the command line does.
                throw QorError(local + ": " + e.what());
            }
            for (const std::string& line : built.log)
                LogMessage(line);
            // Has to come before the next line, which moves the bytes out of `built`.
            LoadModelFromBytes(Model, built.bytes);
            shownModelBytes_ = std::move(built.bytes);
            SetStandInSkins(std::move(built.skinWals));
        } else {
            SetStandInSkins({});
            // This can come back without a model and without an exception, as for a missing file,
            // so HasModel is asked before the bytes are read.
            LoadModel(Model, local);
            // Save model as writes the file's own bytes.
            if (Model.HasModel())
                shownModelBytes_ = ReadFileBytes(local);
        }
        {
            // Loading the skins makes textures and so needs the view's scope. The braces end that
            // scope before the other windows are filled.
            ViewGLScope gl;
            LoadModelSkins(Model);
        }
        setWindowTitle(QStringLiteral("Model viewer [") + (caption.isEmpty() ? path : caption) + QLatin1Char(']'));
        RequestViewRepaint();
        windows.frameForm->MakeFrameList(Model);
        windows.skinForm->MakeSkinList(Model);
        windows.wireForm->FormPaint();
        // With the item unticked the camera stays where it was for the last model, which lets two
        // models be compared from the same spot.
        if (FitNewModels1->isChecked() && FitModelToView(ViewAspect()))
            RequestViewRepaint();
        // A model opened under a caption of its own (taken from a package)
        // is no file to open again.
        if (Model.HasModel() && caption.isEmpty())
            AddRecentModel(path);
    });
    RestartFrameClock();
    // "pak0.pak:models/a/tris.mvm" gives "tris". Just the last extension is cut, so "arm.v2.mvm"
    // gives "arm.v2". The name goes into the properties caption and the names suggested for saving
    // and export.
    modelName_ = QFileInfo(caption.isEmpty() ? path : caption).completeBaseName();
    if (!Model.HasModel())
        shownModelBytes_.clear();
    EnableModelCommands();
    WatchModelFiles();
    RefreshProperties();
}

void TMainForm::EnableModelCommands()
{
    // Export works from the loaded model alone. Saving and the properties also need the bytes it
    // came from, so those items ask for both.
    ExportModel1->setEnabled(Model.HasModel());
    SaveModelAs1->setEnabled(Model.HasModel() && !shownModelBytes_.empty());
    Properties1->setEnabled(Model.HasModel() && !shownModelBytes_.empty());
    // A file that did not open may be read again once it is whole.
    Reload1->setEnabled(!source_.file.isEmpty());
}

namespace {

// Reads the model at `file` (a package entry when `entry` is given, a 3D
// file built as on open, or an .mvm file) into a record of its own.
FreshModel ReadModelSource(const QString& file, const std::string& entry)
{
    FreshModel fresh;
    const std::string local = LocalPath(file);
    if (!entry.empty()) {
        fresh.bytes = ReadPackageEntry(local, entry);
    } else if (IsImportableModelFile(local)) {
        SourceBuild built = BuildSourceFile(local);
        fresh.bytes = std::move(built.bytes);
        fresh.standIns = std::move(built.skinWals);
    } else {
        fresh.bytes = ReadFileBytes(local);
    }
    LoadModelFromBytes(fresh.model, fresh.bytes);
    return fresh;
}

// The missing skins come from SkinOrigins, which describes the model on show and not the argument.
// So `model` has to be that model: before a reload this is called ahead of the swap, after it once
// the new skins are loaded.
ModelCounts CountsOf(const TModel& model)
{
    ModelCounts counts;
    if (!model.HasModel())
        return counts;
    counts.frames = model.numFrames > 0 ? model.numFrames : 0;
    counts.skins = model.numSkins > 0 ? model.numSkins : 0;
    // The comparison counts as 1 for a missing skin and as 0 for the others.
    for (const SkinOrigin& origin : SkinOrigins())
        counts.missingSkins += origin.kind == SkinOrigin::Kind::Missing;
    return counts;
}

} // namespace

// Works in two halves. The first reads the source into `fresh` and leaves what is on show alone;
// if that fails, it logs the reason and returns false. The second swaps the new model in and puts
// the user's choices back. It returns true from there on, even when a step of the swap ended in an
// error box.
bool TMainForm::Reload1Click()
{
    if (source_.file.isEmpty())
        return false;
    FreshModel fresh;
    std::string error;
    {
        // The steps' own lines (the header, each lookup) stay out of the log:
        // a reload says what it did in one line. A damaged file is no error
        // box either: the next change tries again.
        LogCapture quiet;
        // The format code tells of some faults through the notify sink and not by throwing, so
        // both ways end in `error`. The first report is kept, and any report makes the reload fail
        // even if a model came back.
        SetNotifySink([&error](const std::string& text) {
            if (error.empty())
                error = text;
        });
        try {
            fresh = ReadModelSource(source_.file, source_.entry);
        } catch (const std::exception& e) {
            error = e.what();
        }
        // The collecting sink refers to the local `error`, so the usual one has to be back before
        // this function can return.
        InstallNotifySink();
        if (error.empty() && !fresh.model.HasModel())
            error = "not a model file";
    }
    if (!error.empty()) {
        LogMessage("reload failed: " + error + "; the model on show stays as it was");
        return false;
    }

    // The counts, the kept choice and the custom skins all describe the old model, so they are
    // taken before Model is replaced. ShownFrame turns the running counter into the frame really
    // on show.
    const ModelCounts before = CountsOf(Model);
    const KeptChoice kept = Model.HasModel()
                                ? KeepChoice(Model, ShownFrame(CurrentFrame, Model.numFrames), Playback.sequences, Playback.chosen)
                                : KeptChoice{};
    // Skins the user loaded from files are not part of the model, so LoadModelSkins does not bring
    // them back. Slot and file are noted here and loaded again after the swap.
    std::vector<std::pair<int32_t, std::string>> customSkins;
    if (Model.HasModel())
        for (size_t slot = 0; slot < SkinOrigins().size(); ++slot)
            if (SkinOrigins()[slot].kind == SkinOrigin::Kind::Custom)
                customSkins.emplace_back(int32_t(slot), SkinOrigins()[slot].file);

    ViewerWindows& windows = Windows();
    RunGuarded(this, [&] {
        LogCapture quiet;
        // The slots keep their textures until the new skins replace them.
        fresh.model.skinTextures = Model.skinTextures;
        Model = std::move(fresh.model);
        shownModelBytes_ = std::move(fresh.bytes);
        SetStandInSkins(std::move(fresh.standIns));
        {
            ViewGLScope gl;
            LoadModelSkins(Model);
            for (const auto& [slot, file] : customSkins) {
                try {
                    LoadCustomSkin(Model, file, slot);
                } catch (const QorError&) {
                    // A picture that went away leaves the model's own skin.
                }
            }
        }
        windows.frameForm->MakeFrameList(Model);
        const RestoredChoice restored = RestoreChoice(Model, Playback.sequences, kept);
        // Entry 0 of the chooser is "All frames", so sequence 0 is entry 1. A negative number
        // leaves the chooser at "All frames", where MakeFrameList has just put it.
        if (restored.chosen >= 0)
            windows.frameForm->SequenceBoxChange(restored.chosen + 1);
        // Has to follow SequenceBoxChange, which moves the view to the first frame of the
        // sequence; set earlier, the kept frame would be lost.
        CurrentFrame = restored.frame;
        // A skin chosen in the list that the model no longer has is not shown.
        if (CurrentSkin >= Model.numSkins)
            CurrentSkin = 0;
        windows.skinForm->MakeSkinList(Model);
        // Goes by what the slots hold now: one is marked as custom again only if its picture
        // loaded. The new model may have fewer skins, so the slot is checked against the count
        // first.
        for (const auto& [slot, file] : customSkins)
            if (slot < int32_t(SkinOrigins().size()) && SkinOrigins()[size_t(slot)].kind == SkinOrigin::Kind::Custom)
                windows.skinForm->ShowCustomSkin(slot, file);
        windows.wireForm->FormPaint();
    });
    RestartFrameClock();
    EnableModelCommands();
    // Stands outside the guarded block, whose LogCapture would have kept this line out of the log.
    LogMessage(ReloadedLine(before, CountsOf(Model)));
    // The new model may take its skins from other files, so the list of watched files is made
    // again.
    WatchModelFiles();
    RefreshProperties();
    RequestViewRepaint();
    return true;
}

// Lists the files whose change should bring a reload: the source first, then those behind the
// skins. With no model on show the source stands alone, so a damaged file is still noticed when it
// is written again.
QStringList TMainForm::ModelFiles() const
{
    QStringList files;
    // Turns file system bytes back into a QString and drops empty and repeated names: three skins
    // out of pak0.pak give one entry.
    auto add = [&files](const std::string& path) {
        const QString file = QFile::decodeName(QByteArray::fromStdString(path));
        if (!path.empty() && !files.contains(file))
            files << file;
    };
    if (source_.file.isEmpty())
        return files;
    files << source_.file;
    if (!Model.HasModel())
        return files;
    for (const SkinOrigin& origin : SkinOrigins()) {
        switch (origin.kind) {
        case SkinOrigin::Kind::Loose:
        case SkinOrigin::Kind::Package:
        case SkinOrigin::Kind::Custom:
            add(origin.file);
            break;
        case SkinOrigin::Kind::Missing:
            // A skin written for the first time shows as it appears.
            if (!origin.gamePath.empty() && LooseLookupAllowed(origin.gamePath)) {
                // The skin may turn up under either ending, so both places are watched although
                // the last lookup found nothing there.
                add(LoosePath(ChangeFileExt(origin.gamePath, ".wal")));
                add(LoosePath(ChangeFileExt(origin.gamePath, ".tga")));
            }
            break;
        case SkinOrigin::Kind::StandIn:
            break;
        }
    }
    return files;
}

// Called after each open and reload and when the item is clicked, as the list depends on the model
// and on the tick.
void TMainForm::WatchModelFiles()
{
    if (ReloadOnChange1->isChecked())
        ModelWatch->Watch(ModelFiles());
    else
        ModelWatch->Stop();
}

void TMainForm::ReloadOnChange1Click()
{
    Preferences().setValue(kReloadOnChangeKey, ReloadOnChange1->isChecked());
    WatchModelFiles();
}

void TMainForm::ShowAid1Click()
{
    ShownAids = {ShowWireframe1->isChecked(), ShowNormals1->isChecked(), ShowBox1->isChecked(),
                 ShowAxes1->isChecked(), ShowGrid1->isChecked()};
    QSettings& prefs = Preferences();
    prefs.setValue(kShowWireframeKey, ShownAids.wireframe);
    prefs.setValue(kShowNormalsKey, ShownAids.normals);
    prefs.setValue(kShowBoxKey, ShownAids.box);
    prefs.setValue(kShowAxesKey, ShownAids.axes);
    prefs.setValue(kShowGridKey, ShownAids.grid);
    RequestViewRepaint();
}

void TMainForm::Properties1Click()
{
    if (!Model.HasModel() || shownModelBytes_.empty())
        return;
    // Places the window once a run; after that it stays where the user moves it, even when it is
    // closed and shown again.
    if (!propertiesPlaced_) {
        // Where the user left it last time; at first over the middle of
        // this window, which it belongs to.
        propertiesPlaced_ = true;
        const QByteArray place = Preferences().value(kPropertiesPlaceKey).toByteArray();
        // restoreGeometry refuses data it cannot use, and the window is then centred as on the
        // first time. With a main window of 700 by 500 at 0,0 and a form of 300 by 200, the
        // centres 349,249 and 149,99 put the form at 200,150.
        if (place.isEmpty() || !PropertiesForm->restoreGeometry(place))
            PropertiesForm->move(frameGeometry().center() - PropertiesForm->rect().center());
    }
    PropertiesForm->show();
    PropertiesForm->raise();
    PropertiesForm->activateWindow();
    // Comes after show(), since RefreshProperties does nothing while the window is hidden.
    RefreshProperties();
}

void TMainForm::RefreshProperties()
{
    // A hidden window costs no second reading of the model; the report is made when
    // Properties1Click shows it.
    if (!PropertiesForm->isVisible())
        return;
    // Stays empty without a model or when the report throws, so ShowText then clears what was
    // there for the last model.
    QString text;
    if (Model.HasModel() && !shownModelBytes_.empty()) {
        RunGuarded(this, [&] {
            // Reading the model again for its report logs its header again.
            const LogCapture quiet;
            const std::string bytes = ModelPropertiesText(shownModelBytes_, SkinOrigins());
            // Names are the file's bytes: UTF-8 where they are, else one
            // character a byte.
            text = QString::fromUtf8(bytes);
            // fromUtf8 puts the replacement character where bytes are not valid UTF-8. A lone byte
            // E9 does that, and read again as Latin-1 it is an e with an acute accent.
            if (text.contains(QChar::ReplacementCharacter))
                text = QString::fromLatin1(bytes);
        });
    }
    PropertiesForm->setWindowTitle(QStringLiteral("Model Properties") +
                                   (modelName_.isEmpty() ? QString() : QStringLiteral(" - ") + modelName_));
    PropertiesForm->ShowText(text);
}

void TMainForm::SaveModelAs1Click()
{
    if (!Model.HasModel() || shownModelBytes_.empty())
        return;
    // Starts from the file the user last chose, not from source_: for a model out of a package,
    // that would be the folder of the package.
    const QString folder = openDialogFileName_.isEmpty() ? QDir::homePath() : QFileInfo(openDialogFileName_).absolutePath();
    QString path = saveModelDialog.Run(ExecSaveModelDialog, this, folder + QLatin1Char('/') + modelName_ + QStringLiteral(".mvm"));
    if (path.isEmpty())
        return;
    // The real dialog adds the suffix itself; this covers a path from one set in its place that
    // does not.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".mvm");
    RunGuarded(this, [&] {
        // Writes the bytes the model was loaded from and does not build a file out of Model, so
        // the copy of an .mvm file is the same byte for byte.
        WriteFileAtomic(LocalPath(path), shownModelBytes_);
        LogMessage("Model saved: " + path.toStdString());
    });
}

// Width by height in device pixels: 800 by 400 gives 2. A height of 0 counts as 1, so there is no
// division by zero, and without a view the answer is 1.
double TMainForm::ViewAspect() const
{
    const TViewForm* view = Windows().viewForm;
    if (!view)
        return 1;
    const QSize size = view->GLView->DeviceSize();
    return double(size.width()) / double(size.height() > 0 ? size.height() : 1);
}

// Gives a null image when there is no view. EncodePicture refuses that with a message, and
// CopyPicture1Click leaves the clipboard as it was.
QImage TMainForm::ViewPicture() const
{
    TViewForm* view = Windows().viewForm;
    return view ? view->GLView->grabFramebuffer() : QImage();
}

void TMainForm::SavePicture1Click()
{
    QString folder = Preferences().value(kPictureFolderKey).toString();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    const QString model = openDialogFileName_.isEmpty() ? QString() : QFileInfo(openDialogFileName_).completeBaseName();
    const QString path = savePictureDialog.Run(ExecSavePictureDialog, this, folder, (model.isEmpty() ? QStringLiteral("view") : model) +
                                                                QStringLiteral(".png"));
    if (path.isEmpty())
        return;
    // Stored before the picture is written, so the next dialog starts in this folder even when the
    // write fails.
    Preferences().setValue(kPictureFolderKey, QFileInfo(path).absolutePath());
    RunGuarded(this, [&] {
        const std::vector<uint8_t> bytes = EncodePicture(ViewPicture(), path);
        WriteFileAtomic(LocalPath(path), bytes);
        LogMessage("Picture saved: " + path.toStdString());
    });
}

void TMainForm::CopyPicture1Click()
{
    // Without alpha, as in a saved picture, so both ways out of the viewer give the same image.
    const QImage picture = ViewPicture().convertToFormat(QImage::Format_RGB888);
    if (!picture.isNull())
        QGuiApplication::clipboard()->setImage(picture);
}

void TMainForm::ExportModel1Click()
{
    if (!Model.HasModel())
        return;
    const QString path = exportModelDialog.Run(ExecExportModelDialog, this, SuggestedExportPath(openDialogFileName_, modelName_));
    if (path.isEmpty())
        return;
    // Keeps the whole path, not just the folder: SuggestedExportPath takes the folder from it and,
    // by its ending, the format.
    Preferences().setValue(QStringLiteral("Export/LastPath"), path);
    RunGuarded(this, [&] {
        ExportOptions options;
        // The frame shown: the paint wraps the counter past the last frame.
        options.frame = CurrentFrame >= 0 && CurrentFrame < Model.numFrames ? CurrentFrame : 0;
        options.name = modelName_.toStdString();
        options.warn = [](const std::string& text) { LogMessage("Warning: " + text); };
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Takes the wait cursor away when the block is left, also when ExportModel throws, so the
        // error box does not come up under a wait cursor.
        struct RestoreCursor {
            ~RestoreCursor() { QApplication::restoreOverrideCursor(); }
        } restore;
        ExportModel(Model, LocalPath(path), options);
    });
}

void TMainForm::OpenCommandLineModel(const QString& path)
{
    // Makes the path independent of where the program was started, as the recent list keeps it for
    // later runs. From /home/me, "../m/a.mvm" becomes "/home/m/a.mvm".
    const QString absolute = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    if (!QFileInfo(absolute).isFile()) {
        // The loader passes over a missing file without a word, which the
        // dialog never lets happen; from a shell it is the usual error.
        RunGuarded(this, [] { RaiseIoError(ENOENT); });
        return;
    }
    OpenModelFile(absolute);
}

void TMainForm::BrowsePackages1Click() { Windows().pakForm->Open(); }

void TMainForm::Exit1Click()
{
    // Ends the event loop without closing any window, so the close handler
    // (and its settings write) does not run on this path.
    QCoreApplication::exit(0);
}

// The tick has already flipped when the handler runs, so isChecked gives the state asked for. The
// two handlers below rely on the same.
void TMainForm::Messages1Click() { Windows().messageForm->setVisible(Messages1->isChecked()); }

void TMainForm::Skins1Click() { Windows().skinForm->setVisible(Skins1->isChecked()); }

void TMainForm::Frames1Click() { Windows().frameForm->setVisible(Frames1->isChecked()); }

void TMainForm::N2Dskin1Click() { Windows().wireForm->exec(); }

void TMainForm::SetCamera(CameraPreset preset)
{
    ApplyCameraPreset(preset);
    RequestViewRepaint();
}

void TMainForm::Front1Click() { SetCamera(CameraPreset::Front); }

void TMainForm::Side1Click() { SetCamera(CameraPreset::Side); }

void TMainForm::N3d1Click() { SetCamera(CameraPreset::ThreeD); }

void TMainForm::Weapon1Click() { SetCamera(CameraPreset::Weapon); }

void TMainForm::FitModel1Click()
{
    FitModelToView(ViewAspect());
    RequestViewRepaint();
}

void TMainForm::Animate1Click()
{
    if (Animate1->isChecked())
        Timer1->start();
    else
        Timer1->stop();
    FollowAnimation();
}

void TMainForm::SmoothAnimation1Click()
{
    Preferences().setValue(kSmoothKey, SmoothAnimation1->isChecked());
    FollowAnimation();
}

void TMainForm::FitNewModels1Click() { Preferences().setValue(kFitNewKey, FitNewModels1->isChecked()); }

// Brings the repaint timer in line with the two ticks, which is why both of their handlers call
// it.
void TMainForm::FollowAnimation()
{
    const bool smooth = Animate1->isChecked() && SmoothAnimation1->isChecked();
    // The clock restarts when smooth playback begins, so the blend starts at 0 and not at the time
    // gone by since the last frame step. A timer that is already running is left alone.
    if (smooth && !SmoothTimer->isActive()) {
        RestartFrameClock();
        SmoothTimer->start();
    } else if (!smooth) {
        SmoothTimer->stop();
    }
    RequestViewRepaint();
}

void TMainForm::ChangeSpeed(int step)
{
    // Just the sign of `step` counts: above zero means faster, anything else slower. When the
    // answer is the speed already set, nothing is stored or shown again.
    const int speed = step > 0 ? FasterSpeed(Playback.speed) : SlowerSpeed(Playback.speed);
    if (speed == Playback.speed)
        return;
    Playback.speed = speed;
    Timer1->setInterval(FrameInterval(speed));
    Windows().frameForm->ShowSpeed(speed);
    Preferences().setValue(kSpeedKey, speed);
}

// Marks the start of the frame on show. clockFrame_ says which frame that time belongs to, so
// CurrentBlend can tell when the frame was changed without a restart.
void TMainForm::RestartFrameClock()
{
    frameClock_.restart();
    clockFrame_ = ShownFrame(CurrentFrame, Model.numFrames);
}

// Tells the view how far to move from the frame on show towards the next one. The empty blend
// means no in-between: when animation or smoothing is off, or when there is no model.
FrameBlend TMainForm::CurrentBlend()
{
    if (!Animate1->isChecked() || !SmoothAnimation1->isChecked() || !Model.HasModel())
        return {};
    // A frame chosen by hand (list, keys) begins when it is first painted.
    if (ShownFrame(CurrentFrame, Model.numFrames) != clockFrame_ || !frameClock_.isValid())
        RestartFrameClock();
    FrameBlend blend;
    blend.next = FrameAfter(CurrentFrame, Model.numFrames);
    // Milliseconds since the frame began, divided by the length of a frame. At 15 frames a second
    // a frame lasts 67 ms, so after 33.5 ms t is 0.5. When Timer1 comes late, t stays at 1 and the
    // pose waits at the next frame instead of running past it.
    const double t = double(frameClock_.nsecsElapsed()) / 1e6 / FrameInterval(Playback.speed);
    blend.t = static_cast<float>(std::clamp(t, 0.0, 1.0));
    return blend;
}

void TMainForm::Timer1Timer()
{
    // Under "All frames" the paint wraps past the last frame; the count
    // itself wraps around like a 32-bit register instead of overflowing. A
    // chosen sequence loops inside itself.
    CurrentFrame = NextFrame(CurrentFrame, Model.numFrames);
    // Done together with the frame step: the end of the old blend is the start of the new one, so
    // the motion runs on without a jump.
    RestartFrameClock();
    RequestViewRepaint();
}

void TMainForm::black1Click(const QString& caption)
{
    // The item is looked up by its caption. A caption without an item still loads its sky, but the
    // tick stays where it was.
    QAction* item = nullptr;
    for (QAction* a : SkyboxGroup->actions())
        if (a->text() == caption)
            item = a;
    const bool loaded = RunGuarded(this, [&] {
        ViewGLScope gl;
        LoadSkyBox(caption.toStdString());
    });
    // The menu ticks an item as it is clicked; the tick stands only once its
    // sky has loaded, otherwise it goes back to the sky that was chosen.
    if (loaded && item)
        skyItem_ = item;
    // The group is exclusive, so ticking this item also unticks one whose sky did not load.
    if (skyItem_)
        skyItem_->setChecked(true);
    RequestViewRepaint();
}

void TMainForm::More1Click() { Windows().optionsForm->exec(); }

void TMainForm::About1Click() { Windows().aboutBox->exec(); }

void TMainForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // A spontaneous show comes from the window system, as when the window is restored from the
    // task bar. The work below is for the first show by the program and is done once.
    if (event->spontaneous() || transientsRenewed_)
        return;
    transientsRenewed_ = true;
    // The settings show the tool windows before this window is mapped, and a
    // window manager then stacks this one above them and does not take them
    // as its transients. Once the manager has mapped this window (it is
    // exposed), it is told again whom they belong to, and they come to the
    // front. Without a window manager this happens at once.
    auto* wait = new QTimer(this);
    wait->setInterval(20);
    // Looks every 20 ms whether the window is exposed and goes on without that after 100 looks,
    // about 2 seconds, so the tool windows are not held back for good. `tries` lives in the
    // lambda, which is why it is mutable.
    connect(wait, &QTimer::timeout, this, [this, wait, tries = 0]() mutable {
        if (!(windowHandle() && windowHandle()->isExposed()) && ++tries < 100)
            return;
        // This runs inside the timer's own signal, so the timer cannot be deleted here and now.
        // Stopping it keeps it from firing again before it goes.
        wait->deleteLater();
        wait->stop();
        childrenMayShow_ = true;
        // The queue is emptied before it is walked, and childrenMayShow_ is already set, so a
        // function that calls ShowAsChild again shows at once and does not change the list being
        // walked.
        for (const std::function<void()>& show : std::exchange(childShows_, {}))
            show();
        const ViewerWindows& w = Windows();
        for (QWidget* tool : {static_cast<QWidget*>(w.frameForm), static_cast<QWidget*>(w.messageForm),
                              static_cast<QWidget*>(w.skinForm)}) {
            // Includes the windows just shown from the queue; hidden ones are left alone, as
            // raising them has no use.
            if (tool && tool->isVisible()) {
                RenewTransientFor(tool);
                tool->raise();
            }
        }
    });
    wait->start();
}

namespace {

// The first local .mvm file (or 3D file the viewer builds a model of) of a drop.
QString DroppedModelPath(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return {};
    for (const QUrl& url : data->urls()) {
        // A web address gives an empty path here and is passed over. A folder named like a model
        // is turned down by the isFile check below.
        const QString path = url.toLocalFile();
        if (!path.isEmpty() &&
            (path.endsWith(QStringLiteral(".mvm"), Qt::CaseInsensitive) || IsImportableModelFile(LocalPath(path))) &&
            QFileInfo(path).isFile())
            return path;
    }
    return {};
}

} // namespace

void TMainForm::dragEnterEvent(QDragEnterEvent* event)
{
    // An event that is not accepted refuses the drag, and Qt then sends no drop for it.
    if (!DroppedModelPath(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* event)
{
    // Looked up again, as the file may have gone between the drag's entry and the drop.
    const QString path = DroppedModelPath(event->mimeData());
    if (path.isEmpty())
        return;
    event->acceptProposedAction();
    // The drop's source waits until the drop returns; the open (and any
    // error box) comes after it.
    QTimer::singleShot(0, this, [this, path] { OpenModelFile(path); });
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    // FormClose: the settings are written on the way out; a failed write is
    // shown and the window stays open.
    if (RunGuarded(this, [this] { SaveSettings(); })) {
        // Its visibility is read now, while the package window is still open; once this window has
        // gone, it would read as closed.
        if (TPakForm* packages = Windows().pakForm)
            SavePackagesPlace(packages->isVisible());
        event->accept();
    } else {
        event->ignore();
    }
}
