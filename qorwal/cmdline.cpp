/*
 * Turns the program's arguments into a QorwalCommand and carries out those commands that need no
 * window. Parsing only looks at the strings: it opens no file and prints nothing, and a mistake
 * comes back as a UsageError command holding its message. RunWithoutWindow then takes the parsed
 * command, writes to the two streams it is given and returns the exit status. The conversions
 * themselves are left to ConvertFiles for a batch and to ReadWal and SaveAs for a single PNG.
 */
#include "qorwal/cmdline.h"

#include <charconv>
#include <exception>
#include <new>
#include <ostream>

#include "qorwal/walfile.h"
#include "platform/ioerror.h"
#include "platform/version.h"

namespace {

// Only a "-e" batch can report this; the other kinds never set a wrong size.
const char* const kBadSize = "Width and height must be a power of 2 and <= 256";
constexpr unsigned kMaxJobs = 1024;

// Starts from a fresh command, so options parsed before the mistake don't leak into the result.
QorwalCommand Usage(std::string error)
{
    QorwalCommand command;
    command.action = QorwalCommand::Action::UsageError;
    command.error = std::move(error);
    return command;
}

// The whole text must be the number: "4x" stops before the end, while "", "+4" and "-1" don't
// parse at all. Zero is refused too, which leaves 0 free to mean "not given" in RunBatch. `jobs`
// may already be overwritten when this returns false.
bool ParseJobs(const std::string& text, unsigned& jobs)
{
    const char* end = text.data() + text.size();
    auto [at, ec] = std::from_chars(text.data(), end, jobs);
    return ec == std::errc() && at == end && jobs >= 1 && jobs <= kMaxJobs;
}

// Leaves `kind` untouched when `arg` is none of the three switches.
bool TakeSwitch(const std::string& arg, BatchKind& kind)
{
    if (arg == "-c")
        kind = BatchKind::WalToBmp;
    else if (arg == "-p")
        kind = BatchKind::WalToPng;
    else if (arg == "-e")
        kind = BatchKind::PictureToWal;
    else
        return false;
    return true;
}

// A mask without matches is reported and makes the status 1, but the files of the other masks are
// still converted. Names are sorted within each mask, not across them, and a file that two masks
// match is converted twice.
int RunBatch(const QorwalCommand& command, std::ostream& out, std::ostream& err)
{
    bool missing = false;
    std::vector<std::string> files;
    for (const std::string& mask : command.masks) {
        std::vector<std::string> found = MatchBatchMask(mask);
        if (found.empty()) {
            err << "qorwal: No files found with " << mask << '\n';
            missing = true;
        }
        files.insert(files.end(), found.begin(), found.end());
    }
    // ConvertFiles calls these on the calling thread, one at a time and in file order, so the
    // streams need no lock.
    BatchEvents events;
    // One line a file as it is written, so a long batch shows its progress
    // even through a pipe.
    events.written = [&](const std::string& in, const std::string& written) {
        out << in << " -> " << written << std::endl;
    };
    events.wrongSize = [&](const std::string& in) { err << "qorwal: " << in << ": " << kBadSize << std::endl; };
    events.failed = [&](const std::string& path, const std::string& text) {
        err << "qorwal: " << path << ": " << text << std::endl;
    };
    TFast256 picture;
    const BatchOutcome outcome =
        ConvertFiles(command.kind, files, picture, events, command.jobs ? command.jobs : DefaultBatchJobs());
    return missing || outcome.failed || outcome.wrongSizes ? 1 : 0;
}

} // namespace

// Options are read up to the first argument that doesn't start with "--". For "--no-window --jobs
// 4 -e *.png", `i` ends at 3, `rest` is {"-e", "*.png"} and `masks` is {"*.png"}.
QorwalCommand ParseQorwalCommand(const std::vector<std::string>& args)
{
    QorwalCommand command;
    bool noWindow = false;
    size_t i = 0;
    for (; i < args.size() && args[i].starts_with("--"); ++i) {
        const std::string& arg = args[i];
        if (arg == "--") {
            // Steps over the "--" itself, since the break skips the loop's own increment.
            ++i;
            break;
        }
        if (arg == "--help") {
            command.action = QorwalCommand::Action::Help;
            return command;
        }
        if (arg == "--version") {
            command.action = QorwalCommand::Action::Version;
            return command;
        }
        if (arg == "--no-window") {
            noWindow = true;
        } else if (arg == "--jobs" || arg.starts_with("--jobs=")) {
            std::string value;
            if (arg == "--jobs") {
                if (i + 1 >= args.size())
                    return Usage("option '--jobs' needs a number");
                // Whatever follows is taken as the number, so "--jobs --help" is an invalid number
                // and not a call for help.
                value = args[++i];
            } else {
                // 7 is the length of "--jobs=". An empty rest is refused by ParseJobs.
                value = arg.substr(7);
            }
            if (!ParseJobs(value, command.jobs))
                return Usage("invalid number of jobs '" + value + "' (1 to " + std::to_string(kMaxJobs) + ")");
        } else if (arg == "--to-png") {
            // The count of arguments after this one; it can't wrap, because `i` is below the size.
            // Both names are taken as they stand, even if they start with "--".
            if (args.size() - i - 1 < 2)
                return Usage("option '--to-png' needs a WAL file and a PNG file");
            if (args.size() - i - 1 > 2)
                return Usage("unexpected argument '" + args[i + 3] + "' after '--to-png IN OUT'");
            command.action = QorwalCommand::Action::ToPng;
            command.input = args[i + 1];
            command.output = args[i + 2];
            return command;
        } else {
            return Usage("unknown option '" + arg + "'");
        }
    }
    command.rest.assign(args.begin() + static_cast<ptrdiff_t>(i), args.end());
    // Without "--no-window" the remaining arguments are handed on unchecked in `rest`, and the
    // action keeps its default.
    if (!noWindow)
        return command;
    if (command.rest.empty() || !TakeSwitch(command.rest[0], command.kind))
        return Usage("'--no-window' needs -c, -e or -p and a file mask");
    if (command.rest.size() < 2)
        return Usage("No file name specified");
    command.action = QorwalCommand::Action::Batch;
    command.masks.assign(command.rest.begin() + 1, command.rest.end());
    return command;
}

std::string QorwalHelpText()
{
    return R"(Usage: qorwal [FILE.wal]
       qorwal [--no-window] [--jobs N] -c|-e|-p MASK...
       qorwal --to-png FILE.wal OUT.png
       qorwal --help | --version

Shows a WAL texture, or converts WAL textures to BMP and PNG pictures and
BMP, PNG, JPEG and TGA pictures to WAL textures.

  FILE.wal             open the window showing this texture
  -c MASK...           convert every matching WAL texture to a BMP beside it
  -p MASK...           convert every matching WAL texture to a PNG beside it
  -e MASK...           convert every matching BMP, PNG, JPEG or TGA picture to
                       a WAL texture beside it
  --no-window          run the -c, -p or -e batch without a window (no display
                       needed): one line "IN -> OUT" on standard output for
                       each file written, errors on standard error
  --jobs N             convert on N threads (default: one for each processor)
  --to-png IN OUT      write level 0 of the WAL texture IN as the 8-bit
                       paletted PNG picture OUT (for scripts and thumbnailers)
  --help               show this text
  --version            show the version

Options that start with "--" come first ("--" alone ends them, for a file
whose name starts with "--"). After -c, -p or -e every argument is
a mask of its own: a file name, or a quoted pattern that qorwal matches itself
("*", "?" and "[...]" as in the shell, case-sensitive, hidden files included).
Files are converted in name order; folders that a mask matches are skipped. A
picture becomes a WAL only when its width and height are each 2, 4, 8, ... or
256; one with more than 256 colours is reduced to 256. A picture is read by
its content, whatever its name (a TGA, which carries no mark of its own, also
by a name ending in ".tga"): a paletted PNG keeps its palette and indexes as
an 8-bit BMP does; JPEG and TGA pictures are reduced as true-colour ones.
Without --no-window the batch runs in the window, which stays open.

Exit status (--no-window and --to-png): 0 when every file was converted; 1 when
a file failed or had a wrong size, the batch ended early at an error, or a mask
matched no file; 2 for a wrong command line.
)";
}

std::string QorwalVersionText() { return std::string("qorwal ") + QorVersion() + "\n"; }

int RunWithoutWindow(const QorwalCommand& command, std::ostream& out, std::ostream& err)
{
    switch (command.action) {
    case QorwalCommand::Action::Help:
        out << QorwalHelpText();
        return 0;
    case QorwalCommand::Action::Version:
        out << QorwalVersionText();
        return 0;
    case QorwalCommand::Action::Batch:
        return RunBatch(command, out, err);
    case QorwalCommand::Action::ToPng: {
        TFast256 picture;
        // Follows the file being worked on, so the handler below names the input if reading failed
        // and the output if saving did.
        const std::string* at = &command.input;
        try {
            ReadWal(command.input, picture);
            at = &command.output;
            SaveAs(SavedFormat::Png, command.output, picture);
        } catch (...) {
            err << "qorwal: " << *at << ": " << ConversionErrorText(std::current_exception()) << '\n';
            return 1;
        }
        return 0;
    }
    case QorwalCommand::Action::UsageError:
    case QorwalCommand::Action::Window:
        break;
    }
    err << "qorwal: " << command.error << "\nTry 'qorwal --help' for more information.\n";
    return 2;
}
