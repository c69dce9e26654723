/*
 * Turns the words after `build` into a BuildCommand, imports the inputs into one model, packs it
 * and writes it, with its skins as WALs when asked. ParseBuildCommand checks all usage before any
 * input is read, and its UsageError ends as status 2. Failures after that are exceptions, which
 * RunBuildCommand tells on standard error and turns into status 1. Progress goes to standard error
 * and results to standard output, and --quiet silences both.
 */
#include "qormvm/buildcmd.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <unistd.h>

#include "importer/blendfile.h"
#include "importer/importer.h"
#include "mvm/mvmwriter.h"
#include "platform/fileio.h"
#include "platform/ioerror.h"
#include "platform/paths.h"
#include "platform/progressbar.h"

namespace {

// The limits and defaults named here are kept elsewhere, in ParseBuildCommand and the option
// types, so a change there needs a change in this text.
const char* const kBuildHelp =
    "Usage: qormvm build [OPTION]... INPUT... -o OUT.mvm\n"
    "Builds one model from glTF (.glb, .gltf), OBJ, FBX, Collada and the other\n"
    "3D files that assimp reads, and from Blender files (.blend) through Blender\n"
    "(QOR_BLENDER, else blender on PATH); the frames of several inputs follow\n"
    "each other in the order given.\n"
    "\n"
    "  -o, --output FILE     the model to write (atomically; nothing on failure)\n"
    "      --fps N           frames a second sampled from animations (default 15)\n"
    "      --anim NAME       take only this animation (repeatable)\n"
    "      --scale F         multiply every position by F (default 1)\n"
    "      --bounds MODE     frame: each frame packed in its own box (default);\n"
    "                        shared: one box for all frames\n"
    "      --version 1|2     1: a byte per axis (default); 2: 11, 10, 11 bits\n"
    "      --smooth          weld vertices at one place whatever their normals,\n"
    "                        averaging those (default: vertices whose normals\n"
    "                        differ, at hard edges, stay apart)\n"
    "      --skin PATH       the game path of the next material's skin (repeatable)\n"
    "      --skin-size WxH   the size in pixels of every skin, for its texture\n"
    "                        coordinates and its WAL (default: its picture's\n"
    "                        size rounded to a WAL's sides, else 256x256)\n"
    "      --skins-out DIR   also write each material's picture as a WAL at its\n"
    "                        game path below DIR\n"
    "  -q, --quiet           print nothing but errors\n"
    "  -h, --help            show this help and exit\n"
    "\n"
    "Exit status: 0 written, 1 failed, 2 wrong usage.\n";

// What ParseBuildCommand found. When `help` is set the closing checks were skipped, so inputs and
// output may be empty.
struct BuildCommand {
    std::vector<std::string> inputs;
    std::string output;
    ImportOptions import;
    BuildOptions build;
    // Empty means that no WALs are written.
    std::string skinsOut;
    bool quiet = false;
    bool help = false;
};

// A type of its own lets RunBuildCommand tell wrong usage (status 2) from work that failed (status
// 1).
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// strtod has to use up the whole text: for "15fps" it stops at the "f" and the value is refused.
// Empty text, "inf" and "nan" are refused as well, so callers get a finite number and check only
// its range.
double NumberOf(const std::string& option, const std::string& text)
{
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !std::isfinite(value))
        throw UsageError(option + " needs a number, not \"" + text + "\"");
    return value;
}

// Goes over the words once, inputs and options mixed in any order, and throws UsageError at the
// first bad one. What concerns the command as a whole is checked after the loop, when each option
// is known.
BuildCommand ParseBuildCommand(const std::vector<std::string>& args)
{
    BuildCommand command;
    bool optionsEnd = false;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        // An empty word and a lone "-" count as inputs, and so does each word after "--", even one
        // that begins with a dash.
        if (optionsEnd || arg.empty() || arg[0] != '-' || arg == "-") {
            command.inputs.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnd = true;
            continue;
        }
        std::string value;
        bool inlineValue = false;
        // Only long options are split, at their first "=": "--anim=a=b" becomes the option
        // "--anim" with the value "a=b". From here on `arg` is the bare option name, which the
        // comparisons and the error texts rely on.
        if (arg.starts_with("--")) {
            const size_t eq = arg.find('=');
            if (eq != std::string::npos) {
                value = arg.substr(eq + 1);
                arg = arg.substr(0, eq);
                inlineValue = true;
            }
        }
        // Gives the value after "=" or else eats the following word by moving `i` on, whatever
        // that word looks like: "--anim --smooth" asks for an animation named "--smooth". Each
        // option may call it once only, since a second call would eat another word.
        auto next = [&]() -> std::string {
            if (inlineValue)
                return value;
            if (i + 1 >= args.size())
                throw UsageError(arg + " needs a value");
            return args[++i];
        };
        if (arg == "-h" || arg == "--help") {
            command.help = true;
        } else if (arg == "-q" || arg == "--quiet") {
            command.quiet = true;
        } else if (arg == "-o" || arg == "--output") {
            // An output given as empty ("--output=") does not count as given, so a later -o is
            // still accepted; without one the check after the loop refuses the command.
            if (!command.output.empty())
                throw UsageError("only one output file may be given");
            command.output = next();
        } else if (arg == "--fps") {
            command.import.fps = NumberOf(arg, next());
            if (command.import.fps <= 0 || command.import.fps > 1000)
                throw UsageError("--fps must lie above 0 and at most 1000");
        } else if (arg == "--anim") {
            command.import.animations.push_back(next());
        } else if (arg == "--scale") {
            // The test is made on the narrowed float, since a number can be good as a double and
            // not as a float: 1e-60 becomes 0 here. A negative factor passes.
            command.import.scale = static_cast<float>(NumberOf(arg, next()));
            if (!(command.import.scale != 0) || !std::isfinite(command.import.scale))
                throw UsageError("--scale must be a number other than 0");
        } else if (arg == "--bounds") {
            const std::string mode = next();
            if (mode == "frame")
                command.build.bounds = BoundsMode::Frame;
            else if (mode == "shared")
                command.build.bounds = BoundsMode::Shared;
            else
                throw UsageError("--bounds is frame or shared, not \"" + mode + "\"");
        } else if (arg == "--version") {
            const std::string v = next();
            if (v != "1" && v != "2")
                throw UsageError("--version is 1 or 2, not \"" + v + "\"");
            command.build.version = v == "1" ? 1 : 2;
        } else if (arg == "--smooth") {
            if (inlineValue)
                throw UsageError("--smooth takes no value");
            command.build.smooth = true;
        } else if (arg == "--skin") {
            const std::string name = next();
            // The length is counted in bytes, not characters.
            if (name.empty() || name.size() > 63)
                throw UsageError("a skin's game path holds 1 to 63 bytes: \"" + name + "\"");
            command.import.skinNames.push_back(name);
        } else if (arg == "--skin-size") {
            const std::string size = next();
            int w = 0, h = 0;
            char x = 0, rest = 0;
            // The fourth field is there to stay unfilled: "256x128" fills three and passes,
            // "256x128px" fills four and is refused. A result below 3 means that a number or the
            // "x" is missing.
            if (std::sscanf(size.c_str(), "%d%c%d%c", &w, &x, &h, &rest) != 3 || (x != 'x' && x != 'X') || w <= 0 ||
                h <= 0 || w > 32767 || h > 32767)
                throw UsageError("--skin-size is WIDTHxHEIGHT in pixels, not \"" + size + "\"");
            command.import.skinWidth = w;
            command.import.skinHeight = h;
        } else if (arg == "--skins-out") {
            command.skinsOut = next();
            if (command.skinsOut.empty())
                throw UsageError("--skins-out needs a folder");
        } else {
            throw UsageError("unknown option " + arg);
        }
    }
    // Help is returned before the checks for input and output, so `build --help` works alone. An
    // unknown option beside it has already thrown in the loop.
    if (command.help)
        return command;
    if (command.inputs.empty())
        throw UsageError("no input file");
    if (command.output.empty())
        throw UsageError("no output file (-o OUT.mvm)");
    // A power of two has a single bit set, so taking away 1 leaves no bit in common: 64 & 63 is 0,
    // while 96 & 95 is 64.
    const auto walSide = [](int32_t side) { return side >= 2 && side <= 256 && (side & (side - 1)) == 0; };
    // Refused here so that a size no WAL can have is told before the inputs are imported. Without
    // --skins-out any size within the option's own limits is accepted.
    if (!command.skinsOut.empty() && command.import.skinWidth > 0 &&
        !(walSide(command.import.skinWidth) && walSide(command.import.skinHeight)))
        throw UsageError("--skins-out writes WALs, whose sides are 2, 4, ... or 256 pixels, not --skin-size " +
                         std::to_string(command.import.skinWidth) + "x" + std::to_string(command.import.skinHeight));
    return command;
}

// A skin's path and its finished WAL, held in memory until the model is built too.
struct PendingWrite {
    std::string path;
    std::vector<uint8_t> bytes;
};

} // namespace

int RunBuildCommand(const std::vector<std::string>& args)
{
    BuildCommand command;
    try {
        command = ParseBuildCommand(args);
    } catch (const UsageError& e) {
        std::cerr << "qormvm build: " << e.what() << "\nTry 'qormvm build --help' for more information.\n";
        return 2;
    }
    if (command.help) {
        std::cout << kBuildHelp;
        return 0;
    }

    // For ordinary results only. Errors go straight to standard error and are not silenced by
    // --quiet.
    auto say = [&](const std::string& line) {
        if (!command.quiet)
            std::cout << line << '\n';
    };
    try {
        // One bar over both halves of the work: each frame sampled, then
        // each frame packed.
        ProgressBar bar(std::cerr, !command.quiet && ::isatty(STDERR_FILENO) == 1);
        // Blender takes seconds to start and export: a terminal is told.
        if (!command.quiet && ::isatty(STDERR_FILENO) == 1)
            for (const std::string& input : command.inputs)
                if (IsBlendFile(input))
                    std::cerr << "qormvm: reading " << input << " through Blender...\n";
        // Each frame counts twice, so the bar runs to twice the frame count. With 40 frames,
        // sampling frame 10 stands at 10 of 80, and packing frame 10, with 40 as `before`, at 50
        // of 80.
        auto step = [&](const char* what, int64_t done, int64_t total, int64_t before) {
            bar.Update(uint64_t(before + done), uint64_t(2 * total), [&] {
                return std::string(what) + " frame " + std::to_string(done) + " of " + std::to_string(total);
            });
        };
        const ImportResult imported = ImportModelFiles(
            command.inputs, command.import, [&](int64_t done, int64_t total) { step("sampling", done, total, 0); });

        // Every byte is made before anything is written, so a failure
        // leaves no file behind.
        std::vector<PendingWrite> writes;
        if (!command.skinsOut.empty()) {
            for (const MaterialPicture& picture : imported.pictures) {
                const std::string path = command.skinsOut + "/" + ChangeFileExt(picture.gamePath, ".wal");
                // A material without a picture costs only its own WAL: it is told, and the build
                // goes on and can still end with status 0.
                if (picture.file.empty()) {
                    std::cerr << "qormvm: skin " << picture.slot << " (" << picture.gamePath
                              << ") has no picture that can be read: no WAL written\n";
                    continue;
                }
                // `slot` is the material's index among the model's skins; the WAL takes the size
                // that the model records for that skin.
                const SourceSkin& skin = imported.model.skins[static_cast<size_t>(picture.slot)];
                // The error is thrown again with the picture's source in front, as the handler at
                // the end does not know which picture failed.
                try {
                    writes.push_back({path, SkinWalBytes(picture.file, picture.gamePath, skin.width, skin.height)});
                } catch (const QorError& e) {
                    throw QorError(picture.source + ": " + e.what());
                }
            }
        }
        BuiltModel built;
        try {
            // The frame count serves as total and as `before`, so packing starts at the middle of
            // the bar.
            const int64_t frames = static_cast<int64_t>(imported.model.frames.size());
            built = BuildMvm(imported.model, command.build,
                             [&](int32_t done, int32_t) { step("packing", done, frames, frames); });
        } catch (const QorError& e) {
            // The bar's line has to be gone before the handler below prints the error.
            bar.Clear();
            throw QorError(command.output + ": " + e.what());
        }
        bar.Clear();
        for (const std::string& line : imported.log)
            say(line);
        for (const std::string& note : built.notes)
            say(note);
        // This tells that the model is packed. The files are put in place further down, and the
        // "Wrote" lines wait for that.
        say("Built " + command.output + ": " + BuildSummary(built.stats));

        // The model and its skins are put in place together, all or none:
        // the model's temporary file first, so that an output that cannot
        // be written makes no skin folder either.
        std::vector<PendingFileWrite> pending;
        try {
            pending.emplace_back(command.output, built.bytes);
        } catch (const QorError& e) {
            throw QorError(command.output + ": " + e.what());
        }
        for (const PendingWrite& w : writes) {
            // A skin's game path may hold folders of its own. Folders that already exist are no
            // error; one that cannot be made throws filesystem_error, caught below.
            std::filesystem::create_directories(std::filesystem::path(w.path).parent_path());
            try {
                pending.emplace_back(w.path, w.bytes);
            } catch (const QorError& e) {
                throw QorError(w.path + ": " + e.what());
            }
        }
        // The entries of `pending` have to be complete by now, the model first and the skins after
        // it, because one call commits them together.
        PendingFileWrite::CommitAll(pending);
        for (const PendingWrite& w : writes)
            say("Wrote " + w.path);
    } catch (const std::filesystem::filesystem_error& e) {
        std::cerr << "qormvm: " << e.what() << '\n';
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "qormvm: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
