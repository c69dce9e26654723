// meshscope: the model viewer.
#include <QApplication>
#include <clocale>
#include <cstdio>
#include <cstring>

#include "viewer/shell/exportcmd.h"
#include "viewer/shell/modelu.h"

namespace {

// --export OUT [--frame N|NAME] [--data DIR] [--verbose] MODEL, before any
// window: returns the exit status, or -1 when the command line asks for no export.
int RunCommandLineExport(int argc, char** argv)
{
    bool wanted = false;
    for (int i = 1; i < argc; ++i)
        wanted = wanted || std::strcmp(argv[i], "--export") == 0;
    if (!wanted)
        return -1;
    ExportCommand command;
    bool haveModel = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "meshscope: %s needs a value (see meshscope --help)\n", arg.c_str());
                return false;
            }
            out = argv[++i];
            return true;
        };
        if (arg == "--export") {
            if (!value(command.output))
                return 2;
        } else if (arg == "--frame") {
            if (!value(command.frame))
                return 2;
            command.frameGiven = true;
        } else if (arg == "--data") {
            if (!value(command.dataDir))
                return 2;
        } else if (arg == "--verbose") {
            command.verbose = true;
        } else if (arg.starts_with("-") || haveModel) {
            std::fprintf(stderr, "meshscope: unexpected argument \"%s\" (see meshscope --help)\n", arg.c_str());
            return 2;
        } else {
            command.model = arg;
            haveModel = true;
        }
    }
    if (!haveModel) {
        std::fprintf(stderr, "meshscope: --export needs a MODEL (see meshscope --help)\n");
        return 2;
    }
    return RunExportCommand(command);
}

} // namespace

int main(int argc, char** argv)
{
    if (int status = RunCommandLineExport(argc, argv); status >= 0)
        return status;

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("meshscope"));
    // Numbers shown to the user (the status bar, the model report) use the
    // user's decimal separator, which the number formatting takes from the
    // C locale.
    std::setlocale(LC_ALL, "");

    TMainForm mainForm;
    mainForm.showMaximized();
    return app.exec();
}
