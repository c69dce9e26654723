/*
 * Loads a model, or builds one in memory from another 3D format, and writes it through
 * ExportModel. HookGuard is created before the log, notification and data directory hooks are set,
 * so each return clears them. Two try blocks keep the errors apart: a failed load is reported
 * against the model's path, a failed write against the output's.
 */
#include "meshscope/shell/exportcmd.h"

#include <cerrno>
#include <cstdio>

#include "importer/importer.h"
#include "importer/sourcebuild.h"
#include "platform/fileio.h"
#include "platform/ioerror.h"
#include "platform/notify.h"
#include "platform/paths.h"
#include "meshscope/export/modelexport.h"
#include "meshscope/gamedata/qorwals.h"
#include "platform/logmessage.h"
#include "meshscope/shell/settings.h"
#include "meshscope/view/render.h"

namespace {

void PrintError(const std::string& text) { std::fprintf(stderr, "meshscope: %s\n", text.c_str()); }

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

int RunExportCommand(const ViewerOptions& options)
{
    HookGuard hooks;
    const std::string dataDir = options.dataDir.empty() ? StoredDataDirectory() : options.dataDir;
    SetDataDirSource([dataDir] { return dataDir; });
    if (options.verbose)
        SetLogSink([](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
    // What the model loader would show in a box ends the command instead.
    std::string notice;
    // The sink refers to the local notice, so it must not outlive this call; hooks sees to that. A
    // later message overwrites an earlier one.
    SetNotifySink([&notice](const std::string& text) { notice = text; });

    const std::string& modelPath = options.modelPath;
    TModel model;
    ExportOptions exportOptions;
    try {
        if (!FileExists(modelPath))
            RaiseIoError(ENOENT);
        LogMessage("Loading: " + modelPath);
        if (IsImportableModelFile(modelPath)) {
            SourceBuild built = BuildSourceFile(modelPath);
            for (const std::string& line : built.log)
                LogMessage(line);
            LoadModelFromBytes(model, built.bytes);
        } else {
            LoadModel(model, modelPath);
        }
        // A loader may return normally after sending a notice. Its text is tested first because it
        // says more than "not a model".
        if (!notice.empty())
            throw QorError(notice);
        if (!model.HasModel())
            throw QorError("not a model");
        // Resolved inside this try, so a frame that cannot be found is reported against the model.
        if (options.frameGiven)
            exportOptions.frame = ResolveFrame(model, options.render.frame);
    } catch (const QorError& e) {
        PrintError(modelPath + ": " + e.what());
        return 1;
    }

    exportOptions.name = ChangeFileExt(ExtractFileName(modelPath), "");
    exportOptions.warn = [](const std::string& text) { PrintError("warning: " + text); };
    try {
        ExportModel(model, options.exportPath, exportOptions);
    } catch (const QorError& e) {
        PrintError(options.exportPath + ": " + e.what());
        return 1;
    }
    return 0;
}
