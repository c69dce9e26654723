// The viewer's main window: the document area holding the 3D view, the menu
// from which every feature is reached, the animation timer and the
// open-model sequence. Creating it creates every other window of the viewer.
#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include <utility>

#include "meshscope/view/scene.h"

class QAction;
class QActionGroup;
class TModelWatch;
class TPropertiesForm;
class QMdiArea;
class QMenu;
class QTimer;

// The model open dialog: given the dialog's current file name (a folder or
// the last chosen file), returns the chosen path, or an empty string when
// the user cancels. Tests replace it; an empty function restores the dialog.
using OpenModelDialog = std::function<QString(QWidget* parent, const QString& fileName)>;
void SetOpenModelDialog(OpenModelDialog dialog);

// The save dialog of "Save picture...": given the folder it starts in and a
// suggested name, returns the chosen path, or an empty string when the user
// cancels. Tests replace it; an empty function restores the dialog.
using SavePictureDialog = std::function<QString(QWidget* parent, const QString& folder, const QString& name)>;
void SetSavePictureDialog(SavePictureDialog dialog);

// The bytes of a picture file: JPEG when `path` ends in ".jpg", otherwise
// PNG; the picture's alpha is left out. Raises a QorError when it cannot be
// encoded.
std::vector<uint8_t> EncodePicture(const QImage& picture, const QString& path);
// The export save dialog: given the suggested path, returns the chosen path
// (its extension chooses the format: .glb, .gltf or .obj), or an empty
// string when the user cancels. Tests replace it; an empty function restores
// the dialog.
using ExportModelDialog = std::function<QString(QWidget* parent, const QString& suggested)>;
void SetExportModelDialog(ExportModelDialog dialog);

// The save dialog of "Save model as...": given the suggested path, returns
// the chosen path, or an empty string when the user cancels. Tests replace
// it; an empty function restores the dialog.
using SaveModelDialog = std::function<QString(QWidget* parent, const QString& suggested)>;
void SetSaveModelDialog(SaveModelDialog dialog);

class TMainForm : public QMainWindow {
public:
    // Creates, in order, this window, the 3D view, the message log, the skin
    // wireframe, the frame list, the About box, the directory chooser, the
    // Options dialog and last the skin list (which reads the settings file).
    // The caller shows the window maximized.
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;  // releases Model

    QMdiArea* MdiArea = nullptr;
    QTimer* Timer1 = nullptr;

    QTimer* SmoothTimer = nullptr;  // repaints during smooth playback
    TModelWatch* ModelWatch = nullptr;  // the files of the model on show, while Reload on change is ticked
    TPropertiesForm* PropertiesForm = nullptr;

    QAction* OpenModel1 = nullptr;
    QAction* Reload1 = nullptr;  // F5; enabled while there is a model to read again
    QAction* SavePicture1 = nullptr;
    QAction* CopyPicture1 = nullptr;
    QMenu* OpenRecent1 = nullptr;  // filled each time it opens
    QAction* BrowsePackages1 = nullptr;
    QAction* ExportModel1 = nullptr;  // enabled while a model is loaded
    QAction* SaveModelAs1 = nullptr;  // enabled while a model is loaded
    QAction* Properties1 = nullptr;  // enabled while a model is loaded
    QAction* Exit1 = nullptr;
    QAction* Messages1 = nullptr;
    QAction* Skins1 = nullptr;
    QAction* Frames1 = nullptr;
    QAction* N2Dskin1 = nullptr;
    QMenu* Show1 = nullptr;  // the inspection aids, each ticked on its own
    QAction* ShowWireframe1 = nullptr;
    QAction* ShowNormals1 = nullptr;
    QAction* ShowBox1 = nullptr;
    QAction* ShowAxes1 = nullptr;
    QAction* ShowGrid1 = nullptr;
    QAction* ReloadOnChange1 = nullptr;
    QAction* Front1 = nullptr;
    QAction* Side1 = nullptr;
    QAction* N3d1 = nullptr;
    QAction* Weapon1 = nullptr;
    QAction* FitModel1 = nullptr;
    QAction* Animate1 = nullptr;
    QAction* SmoothAnimation1 = nullptr;
    QAction* FitNewModels1 = nullptr;
    QMenu* Skybox1 = nullptr;
    QActionGroup* SkyboxGroup = nullptr;
    QAction* More1 = nullptr;
    QAction* About1 = nullptr;

    // OpenDialog1's file name: where the next open dialog starts.
    void SetOpenDialogFileName(const QString& fileName);
    QString OpenDialogFileName() const;

    // Menu handlers. The ticks of Messages1, Skins1, Frames1 and Animate1 are
    // toggled by the menu itself before the handler runs; the handlers make
    // the windows and the timer follow the tick.
    void OpenModel1Click();
    // Fills "Open recent" from the preferences: one item per model, newest
    // first (a file that is gone is shown disabled), then "Clear list".
    void OpenRecent1Show();
    // The open-model sequence on a chosen file, as if the open dialog had
    // returned `path`. `caption` replaces the path in the window caption
    // (a model taken from a package names its package and game path there).
    void OpenModelFile(const QString& path, const QString& caption = QString());
    // File > Reload: reads the model on show again (the .mvm file, the 3D
    // file built anew, or the package entry) with its skins and custom
    // skins, keeping the frame, the sequence, playback and the camera. A
    // file that cannot be read leaves the model on show as it is. Either
    // way one line goes to the message log ("reloaded: ..." or "reload
    // failed: ..."). True when the model was replaced.
    bool Reload1Click();
    // File > Properties...: the "Model Properties" window, for the model on show.
    void Properties1Click();
    // View > Reload on change: the model is read again by itself whenever
    // its file, a skin file or a custom skin's picture changes on disk.
    void ReloadOnChange1Click();
    // Watches the model's files while Reload on change is ticked, else none.
    void WatchModelFiles();
    // View > Show: the aids follow the ticks (and are kept for the next run).
    void ShowAid1Click();
    void SavePicture1Click();
    void CopyPicture1Click();
    // What the 3D view shows now, at its size.
    QImage ViewPicture() const;
    // A model named on the command line: a path relative to the working
    // directory is made absolute, as the open dialog gives it; a path that is
    // not a file gives the standard "File not found" box and opens nothing.
    void OpenCommandLineModel(const QString& path);
    // File > Browse packages...: the "Packages" window, read afresh.
    void BrowsePackages1Click();
    // Exports the model on show (glTF with every frame, or OBJ of the frame
    // shown) to the file the save dialog chooses, with its skins.
    void ExportModel1Click();
    // Writes the model on show as an .mvm file (atomically): the bytes of the
    // file it was opened from, or those built from a 3D file.
    void SaveModelAs1Click();
    void Exit1Click();
    void Messages1Click();
    void Skins1Click();
    void Frames1Click();
    void N2Dskin1Click();
    void Front1Click();
    void Side1Click();
    void N3d1Click();
    void Weapon1Click();
    void FitModel1Click();
    void Animate1Click();
    void SmoothAnimation1Click();
    void FitNewModels1Click();
    // + and - in the view: the next speed up (+1) or down (-1).
    void ChangeSpeed(int step);
    // What the view's paint draws between frames: during smooth playback,
    // the way from the current frame to the next one of the sequence that
    // the time since the frame began has gone; otherwise nothing.
    FrameBlend CurrentBlend();
    void black1Click(const QString& caption);
    void More1Click();
    void About1Click();
    void Timer1Timer();

    // The settings file: applied to the windows once they are all made (on a
    // first run after the Options dialog), gathered from them at close.
    // SaveSettings raises the I/O error when the file cannot be written.
    void LoadSettings();
    void SaveSettings();

protected:
    // The close box: writes the settings; when that fails the window stays.
    void closeEvent(QCloseEvent* event) override;
    // After the first show, the window manager is told again that the tool
    // windows shown at start are transient for this window.
    void showEvent(QShowEvent* event) override;
    // A model file dropped from a file manager opens as if chosen in the
    // open dialog (the first .mvm or 3D file of the drop).
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // A tool window whose place the settings file keeps, with its View item.
    struct ToolWindow {
        size_t place;  // its index in ViewerSettings::places
        QWidget* window;
        QAction* viewItem;
    };
    std::vector<ToolWindow> ToolWindows() const;
    // The Packages window's place and whether it is open, in the preferences.
    void SavePackagesPlace(bool visible);
    void BuildMenu();
    // The model's error messages go to the viewer's error box.
    void InstallNotifySink();
    // Where the model on show was read from: a file, or an entry of a package.
    struct ModelSource {
        QString file;       // the model or 3D file, or the package
        std::string entry;  // the package entry's game path; empty for a file
    };
    ModelSource source_;
    bool propertiesPlaced_ = false;
    // The files whose change reloads the model: its own file (or package),
    // the skin pictures and packages its skins came from, where its missing
    // skins would be found loose, and its custom skins' pictures.
    QStringList ModelFiles() const;
    void RefreshProperties();
    void EnableModelCommands();
    void SetCamera(CameraPreset preset);
    void FollowAnimation();
    void RestartFrameClock();
    double ViewAspect() const;

    QString openDialogFileName_;
    QElapsedTimer frameClock_;    // since the frame on show began
    int32_t clockFrame_ = -1;     // the frame the clock runs for
    std::vector<uint8_t> shownModelBytes_;  // the model file on show, for Save model as
    QString modelName_;  // the model's file name without extension, for the export
    QAction* skyItem_ = nullptr;  // the sky item whose sky is loaded
    bool transientsRenewed_ = false;
    // Shows a tool window (or runs what shows it) as a child of this window:
    // at once where windows have places (X11); under Wayland only once this
    // window is on screen, since the compositor learns a window's parent
    // only when the window is first shown.
    void ShowAsChild(std::function<void()> show);
    std::vector<std::function<void()>> childShows_;
    bool childrenMayShow_ = false;
    // The tool windows' positions as the settings file gave them, written
    // back unchanged where the windows have no places.
    std::vector<std::pair<int32_t, int32_t>> storedPositions_;
};
