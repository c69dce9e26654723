/*
 * Picks a command by the first argument, runs it and returns the exit status. `check` and `info`
 * parse their own options, write what they find to streams.out and send wrong usage through Usage
 * to streams.err. `build` is passed on whole to RunBuildCommand, which writes to the process's own
 * std::cout and std::cerr instead of the streams given here.
 */
#include "qormvm/qormvm.h"

#include <ostream>

#include "mvm/modelcheck.h"
#include "mvm/modelinfo.h"
#include "platform/fileio.h"
#include "platform/ioerror.h"
#include "platform/version.h"
#include "qormvm/buildcmd.h"

namespace {

// Returns the usage status, so that a caller can tell the error and leave in one statement.
int Usage(QormvmStreams& streams, const std::string& text)
{
    streams.err << "qormvm: " << text << " (see 'qormvm --help')\n";
    return kQormvmUsage;
}

// Parses all arguments before the first model is read, so wrong usage prints no findings. Each
// model is then checked, also after one with problems.
int RunCheck(const std::vector<std::string>& args, QormvmStreams& streams)
{
    CheckOptions options;
    bool strict = false;
    std::vector<std::string> models;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--data") {
            if (i + 1 >= args.size())
                return Usage(streams, "--data needs a directory");
            options.dataDir = args[++i];
        } else if (a.rfind("--data=", 0) == 0) {
            // Skips the 7 bytes of "--data=".
            options.dataDir = a.substr(7);
        } else if (a == "--strict") {
            strict = true;
        } else if (a.size() > 1 && a[0] == '-' && a != "--") {
            return Usage(streams, "check: unknown option " + a);
        } else if (a == "--") {
            // What follows "--" is taken as models, even names that begin with a dash. For
            // "--strict -- -a.mvm", `i` is 1 here and the copy starts at index 2.
            models.insert(models.end(), args.begin() + std::ptrdiff_t(i) + 1, args.end());
            break;
        } else {
            models.push_back(a);
        }
    }
    if (models.empty())
        return Usage(streams, "check: no model given");
    // An empty folder, also from "--data=", counts as not given.
    if (!options.dataDir.empty() && !DirectoryExists(options.dataDir))
        return Usage(streams, "check: no data directory " + options.dataDir);

    bool found = false;
    for (const std::string& model : models) {
        for (const ModelProblem& p : CheckModelFile(model, options)) {
            streams.out << model << ": " << (p.warning ? "warning: " : "") << p.text << '\n';
            // Warnings are printed either way, but change the exit status only with --strict.
            if (!p.warning || strict)
                found = true;
        }
    }
    streams.out.flush();
    return found ? kQormvmFailed : kQormvmDone;
}

// Takes exactly one model. Unlike `check` it does not know "--", which is refused here as an
// unknown option.
int RunInfo(const std::vector<std::string>& args, QormvmStreams& streams)
{
    bool json = false;
    std::vector<std::string> models;
    for (const std::string& a : args) {
        if (a == "--json")
            json = true;
        else if (a.size() > 1 && a[0] == '-')
            return Usage(streams, "info: unknown option " + a);
        else
            models.push_back(a);
    }
    if (models.size() != 1)
        return Usage(streams, models.empty() ? "info: no model given" : "info: one model at a time");
    // The file is read and its text made before anything is printed, so a QorError from reading
    // leaves standard output empty.
    try {
        const ModelInfo info = ReadModelInfo(ReadFileBytes(models[0]));
        streams.out << (json ? ModelInfoJson(info) : ModelInfoText(info));
        streams.out.flush();
    } catch (const QorError& e) {
        streams.err << "qormvm: " << models[0] << ": " << e.what() << '\n';
        return kQormvmFailed;
    }
    return kQormvmDone;
}

} // namespace

std::string QormvmUsageText()
{
    return "Usage: qormvm build [options] INPUT... -o OUT.mvm\n"
           "       qormvm check [--data DIR] [--strict] MODEL...\n"
           "       qormvm info MODEL [--json]\n"
           "       qormvm --help | --version\n"
           "\n"
           "Builds Qorvane models (.mvm) from glTF, OBJ, FBX and other 3D files, checks\n"
           "them and prints what they hold.\n"
           "\n"
           "Commands:\n"
           "  build   one model from the inputs, their frames in the order given\n"
           "          (qormvm build --help lists its options)\n"
           "  check   one line 'MODEL: problem' for each thing that would make the viewer\n"
           "          or the game draw the model wrongly, 'MODEL: warning: problem' for\n"
           "          what is drawn but likely not as meant; --data DIR also looks for the\n"
           "          skins in that game data directory (loose files and pak1.pak, ...)\n"
           "  info    the header, frames with their boxes, sequences, skins and GL command\n"
           "          lists; --json as one JSON document\n"
           "\n"
           "Exit status: 0 done (check: no errors), 1 failed (check: errors found, or\n"
           "warnings with --strict), 2 usage error.\n";
}

int RunQormvm(const std::vector<std::string>& args, QormvmStreams streams)
{
    if (args.empty())
        return Usage(streams, "no command given");
    const std::string& command = args[0];
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (command == "--help" || command == "-h" || command == "help") {
        streams.out << QormvmUsageText();
        return kQormvmDone;
    }
    if (command == "--version") {
        streams.out << "qormvm " << QorVersion() << '\n';
        return kQormvmDone;
    }
    if (command == "build") {
        // RunBuildCommand writes to std::cout by itself, so what still waits in streams.out has to
        // go out first to keep the order.
        streams.out.flush();
        return RunBuildCommand(rest);
    }
    if (command == "check")
        return RunCheck(rest, streams);
    if (command == "info")
        return RunInfo(rest, streams);
    return Usage(streams, "unknown command " + command);
}
