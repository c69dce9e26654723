#include "meshscope/shell/startup.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QTimer>
#include <clocale>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "platform/fileio.h"
#include "platform/ioerror.h"
#include "meshscope/gamedata/qorwals.h"
#include "platform/logmessage.h"
#include "meshscope/shell/exportcmd.h"
#include "meshscope/shell/mesu.h"
#include "meshscope/shell/modelu.h"
#include "meshscope/shell/settings.h"
#include "meshscope/shell/windows.h"
#include "meshscope/view/render.h"

namespace {

void PrintError(const std::string& text) { std::fprintf(stderr, "meshscope: %s\n", text.c_str()); }

void LogToStandardError(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

int RunWindow(int argc, char** argv, const ViewerOptions& options)
{
    // Qt takes its own options (-platform, -style, ...) out of argv; ours have
    // been read already, so it only gets the program name.
    (void)argc;
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication app(qtArgc, qtArgv);
    QApplication::setApplicationName(QStringLiteral("meshscope"));
    // Numbers shown to the user (the status bar, the model report) use the
    // user's decimal separator, which the number formatting takes from the
    // C locale.
    std::setlocale(LC_ALL, "");

    SetRunDataDirectory(options.dataDir);
    TMainForm mainForm;
    if (options.verbose) {
        // The message log stays the log; standard error gets a copy of each line.
        TMessageform* log = Windows().messageForm;
        SetLogSink([log](const std::string& line) {
            log->AddLine(QString::fromStdString(line));
            LogToStandardError(line);
        });
    }
    ShowMainWindow(mainForm, options.geometry);
    ApplyWindowOptions(mainForm, options);
    return app.exec();
}

} // namespace

int MeshscopeMain(int argc, char** argv)
{
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const ParsedCommandLine parsed = ParseViewerCommandLine(args);
    if (!parsed.Ok()) {
        PrintError(parsed.error + " (see 'meshscope --help')");
        return 2;
    }
    const ViewerOptions& options = parsed.options;
    switch (options.mode) {
    case ViewerMode::Help:
        std::fputs(ViewerUsageText().c_str(), stdout);
        return 0;
    case ViewerMode::Version:
        std::fputs(ViewerVersionText().c_str(), stdout);
        return 0;
    case ViewerMode::Render:
        return RunRenderCommand(options);
    case ViewerMode::Export:
        return RunExportCommand(options);
    case ViewerMode::Window:
        break;
    }
    return RunWindow(argc, argv, options);
}

int RunRenderCommand(const ViewerOptions& options)
{
    const std::string dataDir = options.dataDir.empty() ? StoredDataDirectory() : options.dataDir;
    SetDataDirSource([dataDir] { return dataDir; });
    if (options.verbose)
        SetLogSink(LogToStandardError);

    int status = 0;
    PngPicture picture;
    try {
        picture = RenderModelPicture(options.render);
    } catch (const std::exception& e) {
        PrintError(e.what());
        status = 1;
    }
    if (status == 0) {
        try {
            WriteFileAtomic(options.renderPath, EncodePng(picture));
        } catch (const std::exception& e) {
            PrintError(options.renderPath + ": " + e.what());
            status = 1;
        }
    }
    SetLogSink({});
    SetDataDirSource({});
    return status;
}

void ShowMainWindow(TMainForm& mainForm, const std::optional<WindowGeometry>& geometry)
{
    if (!geometry) {
        mainForm.showMaximized();
        return;
    }
    mainForm.resize(geometry->width, geometry->height);
    if (geometry->placed) {
        const QPoint corner(geometry->left, geometry->top);
        mainForm.move(corner);
        // The main window has its native window already (the GL view's), so
        // the move placed its inside: the frame that a window manager adds
        // is unknown until the window is mapped, and the frame's appearing
        // sends no event. So the frame is looked for every 50 ms, for up to
        // 3 seconds, and its corner moved to the place once it is there.
        auto* timer = new QTimer(&mainForm);
        timer->setInterval(50);
        QObject::connect(timer, &QTimer::timeout, &mainForm, [&mainForm, timer, corner, tries = 0]() mutable {
            const bool framed = mainForm.frameGeometry() != mainForm.geometry();
            if (framed && mainForm.frameGeometry().topLeft() != corner)
                mainForm.move(corner);
            if (framed || ++tries >= 60) {
                timer->stop();
                timer->deleteLater();
            }
        });
        timer->start();
    }
    mainForm.show();
}

void ApplyWindowOptions(TMainForm& mainForm, const ViewerOptions& options)
{
    if (options.animate && !mainForm.Animate1->isChecked())
        mainForm.Animate1->trigger();
    // For this run: the remembered choice stays as it is.
    if (options.watch && !mainForm.ReloadOnChange1->isChecked()) {
        mainForm.ReloadOnChange1->setChecked(true);
        mainForm.WatchModelFiles();
    }
    if (!options.modelPath.empty()) {
        const QString path = QFile::decodeName(options.modelPath.c_str());
        QTimer::singleShot(0, &mainForm, [&mainForm, path] { mainForm.OpenCommandLineModel(path); });
    }
}
