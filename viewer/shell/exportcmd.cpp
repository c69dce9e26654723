/*
 * Exports one model from the command line and turns each failure into a standard error line and an
 * exit status. The arguments are checked first, before any process-wide hook is changed. Then the
 * data directory, log and notice hooks are installed, the model is loaded, a requested frame is
 * looked up, and ExportModel writes the output. From the hooks' installation on, every way out
 * resets them.
 */
#include "viewer/shell/exportcmd.h"

#include <cerrno>
#include <cstdio>

#include "platform/fileio.h"
#include "platform/inifile.h"
#include "platform/ioerror.h"
#include "platform/notify.h"
#include "platform/paths.h"
#include "viewer/export/exportmesh.h"
#include "viewer/export/modelexport.h"
#include "viewer/gamedata/qorwals.h"
#include "viewer/shell/logmessage.h"
#include "viewer/shell/settings.h"

namespace {

void Error(const std::string& text) { std::fprintf(stderr, "meshscope: %s\n", text.c_str()); }

// The data directory the viewer would use: the settings file's, as on start-up.
std::string StoredDataDirectory()
{
    try {
        return IniFile(SettingsFilePath()).ReadString("Misc", "QorPath", "c:\\Program Files\\Qorvane\\data");
    } catch (const QorError&) {
        // An empty directory lets the export go on when the settings file cannot be read.
        return {};
    }
}

// Puts the process-wide hooks back however the command ends.
struct HookGuard {
    HookGuard() = default;
    HookGuard(const HookGuard&) = delete;
    HookGuard& operator=(const HookGuard&) = delete;
    ~HookGuard()
    {
        SetLogSink({});
        SetNotifySink({});
        SetDataDirSource({});
    }
};

} // namespace

int RunExportCommand(const ExportCommand& command)
{
    ExportFormat format;
    if (!ExportFormatOf(command.output, format)) {
        Error("--export: \"" + command.output + "\" must end in .glb, .gltf or .obj (see meshscope --help)");
        return 2;
    }
    if (command.frameGiven && format != ExportFormat::Obj) {
        Error("--frame chooses the frame of an .obj export; a glTF export holds every frame (see meshscope --help)");
        return 2;
    }
    if (!command.dataDir.empty() && !DirectoryExists(command.dataDir)) {
        Error("--data: \"" + command.dataDir + "\" is not a folder");
        return 2;
    }

    // Declared before the first hook is set, so each later return resets all three.
    HookGuard hooks;
    const std::string dataDir = command.dataDir.empty() ? StoredDataDirectory() : command.dataDir;
    SetDataDirSource([dataDir] { return dataDir; });
    if (command.verbose)
        SetLogSink([](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
    // What the model loader would show in a box ends the command instead.
    std::string notice;
    // The sink refers to a local string, so it must not outlive this function; the guard removes
    // it.
    SetNotifySink([&notice](const std::string& text) { notice = text; });

    TModel model;
    try {
        // Raised inside the try, so a missing file is reported with the model's path like other
        // load errors.
        if (!FileExists(command.model))
            RaiseIoError(ENOENT);
        LogMessage("Loading: " + command.model);
        LoadModel(model, command.model);
    } catch (const QorError& e) {
        Error(command.model + ": " + e.what());
        return 1;
    }
    // A load that returns normally still counts as failed when it left a notice or no model.
    if (!notice.empty() || !model.HasModel()) {
        Error(command.model + ": " + (notice.empty() ? std::string("not a model") : notice));
        return 1;
    }

    ExportOptions options;
    if (command.frameGiven) {
        // A negative result means an unknown frame; without --frame the options keep their
        // default.
        options.frame = FindFrame(model, command.frame);
        if (options.frame < 0) {
            Error(command.model + ": there is no frame \"" + command.frame + "\"");
            return 1;
        }
    }
    options.name = ChangeFileExt(ExtractFileName(command.model), "");
    options.warn = [](const std::string& text) { Error("warning: " + text); };
    try {
        ExportModel(model, command.output, options);
    } catch (const QorError& e) {
        Error(command.output + ": " + e.what());
        return 1;
    }
    return 0;
}
