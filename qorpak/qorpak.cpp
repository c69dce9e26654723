/*
 * Lists, extracts, prints, creates and verifies package files. RunQorpak looks the command up in a
 * table, lets ParseCommand and ExpectWords settle its words and options, and calls the one
 * function that does the work and returns the exit status. Wrong arguments travel as UsageError; a
 * QorError that a command does not handle itself is told with the package's path in front and ends
 * as a failure. Messages and Progress share standard error, so Progress hooks into Messages to
 * clear its bar before a message is printed.
 */
#include "qorpak/qorpak.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <sys/stat.h>

#include "pak/pakarchive.h"
#include "pak/pakcompress.h"
#include "pak/pakextract.h"
#include "pak/pakglob.h"
#include "platform/fileio.h"
#include "platform/ioerror.h"
#include "platform/progressbar.h"
#include "platform/stopsignals.h"
#include "platform/version.h"

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kMaxFileBytes = 0xFFFFFFFFull;  // the 32-bit file length field

// Not derived from the exception types, so the handler for QorError cannot take it for a failure
// of the work.
struct UsageError {
    std::string text;
};

// One line on standard error, "qorpak: " first.
class Messages {
public:
    explicit Messages(std::ostream& err) : err_(err) {}
    void Say(const std::string& text)
    {
        // Set only while a Progress is alive.
        if (beforeMessage_)
            beforeMessage_();
        err_ << "qorpak: " << text << '\n';
        err_.flush();
    }
    // The progress bar clears its line through this before a message.
    void SetBeforeMessage(std::function<void()> hook) { beforeMessage_ = std::move(hook); }

private:
    std::ostream& err_;
    std::function<void()> beforeMessage_;
};

// The progress of a command over entries, in entries and bytes, on the bar
// that a terminal shows once the work has run for half a second.
class Progress {
public:
    // `count` and `bytes` are the totals that the calls of Step must add up to. The streams' error
    // stream and `messages` are held by reference and have to outlive this object.
    Progress(QorpakStreams& streams, Messages& messages, size_t count, uint64_t bytes)
        : messages_(messages), bar_(streams.err, streams.errIsTerminal), count_(count), bytes_(bytes)
    {
        // The hook holds `this`. A Messages has room for one hook, so only one Progress may be
        // alive on it at a time.
        messages_.SetBeforeMessage([this] { bar_.Clear(); });
    }
    // Without this a later message would call into a bar that no longer exists.
    ~Progress() { messages_.SetBeforeMessage({}); }
    // Not copyable, because the hook points at this very object and the destructor of a copy would
    // take it out.
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // To be called once for each entry, with the same size that went into the total. When all
    // entries are empty, `bytes_` is 0 and the bar counts entries instead.
    void Step(uint64_t bytes)
    {
        // Both sums are moved on before the update, since the bar's text reads them through
        // `this`.
        ++doneCount_;
        doneBytes_ += bytes;
        // By bytes when there are any, so that one large entry moves the bar.
        bar_.Update(bytes_ > 0 ? doneBytes_ : doneCount_, bytes_ > 0 ? bytes_ : count_, [this] {
            return std::to_string(doneCount_) + '/' + std::to_string(count_) + " entries, " +
                   ByteAmount(doneBytes_, bytes_) + " of " + ByteAmount(bytes_);
        });
    }

private:
    Messages& messages_;
    ProgressBar bar_;
    size_t count_;
    uint64_t bytes_;
    size_t doneCount_ = 0;
    uint64_t doneBytes_ = 0;
};

// The arguments of one command: its words and its options, which may come
// in any order until "--".
struct CommandLine {
    std::vector<std::string> words;
    bool longListing = false;  // list --long
    bool store = false;        // create --store
    std::string folder;        // extract -C
    bool folderGiven = false;
};

// Options are tied to their command: --long is known to `list` only, so `extract --long` is
// refused as unknown. How many words there are is left to ExpectWords.
CommandLine ParseCommand(const std::string& command, const std::vector<std::string>& args)
{
    CommandLine line;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An empty word and a lone "-" are words, not options.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            line.words.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--long" && command == "list") {
            line.longListing = true;
        } else if (arg == "--store" && command == "create") {
            line.store = true;
        } else if (arg.rfind("-C", 0) == 0 && command == "extract") {
            // Takes both forms: "-Cout" gives "out", and "-C out" eats the next word by moving `i`
            // on, even a word that begins with a dash. A "-C" at the end gives an empty folder,
            // which is refused just below.
            line.folder = arg.size() > 2 ? arg.substr(2) : (i + 1 < args.size() ? args[++i] : std::string());
            if (line.folder.empty())
                throw UsageError{"option '-C' needs a folder"};
            line.folderGiven = true;
        } else {
            throw UsageError{"unknown option '" + arg + "' for '" + command + "'"};
        }
    }
    return line;
}

// Both limits are inclusive. The commands index line.words without a check of their own and rely
// on this having run first.
void ExpectWords(const CommandLine& line, const std::string& command, size_t least, size_t most, const char* form)
{
    if (line.words.size() < least || line.words.size() > most)
        throw UsageError{(line.words.size() < least ? "too few arguments for '" : "too many arguments for '") +
                         command + "': qorpak " + form};
}

// A package opened for reading: its file and its directory. Raises the I/O
// error of the file, "Read beyond end of file" for a header or directory
// past its end, and refuses a file without the "PACK" magic.
struct OpenPackage {
    explicit OpenPackage(const std::string& path) : file(path), directory(file)
    {
        if (!directory.HasMagic())
            throw QorError("not a package file (it does not begin with PACK)");
    }
    // Has to stand before `directory`: members are built in the order of their declaration, and
    // the directory is read from this file.
    InputFile file;
    PakDirectory directory;
};

// The entries that the game would read: the first of each name.
bool FirstOfItsName(const PakDirectory& directory, size_t k) { return directory.Find(directory.Name(k)) == k; }

std::string Quoted(std::string_view name)
{
    std::string quoted(1, '\'');
    quoted.append(name);
    quoted += '\'';
    return quoted;
}

// Prints every entry of the directory, later ones of a repeated name included.
int List(const CommandLine& line, QorpakStreams& streams)
{
    OpenPackage pak(line.words[0]);
    const PakDirectory& dir = pak.directory;
    for (size_t k = 0; k < dir.size(); ++k) {
        streams.out << dir.Name(k);
        if (line.longListing) {
            const PakDirEntry e = dir.Entry(k);
            // An entry that is not compressed takes up its file length in the package, so that
            // length stands for its stored size.
            const uint32_t stored = e.compressed ? e.storedLength : e.fileLength;
            streams.out << '\t' << e.fileLength << '\t' << stored << '\t' << (e.compressed ? "compressed" : "stored");
        }
        streams.out << '\n';
    }
    return kQorpakDone;
}

// The entry is read whole before its first byte goes out, so one that cannot be read leaves no
// partial output.
int Cat(const CommandLine& line, QorpakStreams& streams, Messages& messages)
{
    OpenPackage pak(line.words[0]);
    const std::string& name = line.words[1];
    const size_t k = pak.directory.Find(name);
    if (k == PakDirectory::npos) {
        messages.Say(line.words[0] + ": no entry named " + Quoted(name));
        return kQorpakFailed;
    }
    const std::vector<uint8_t> bytes = ReadPakEntry(pak.file, pak.directory.Entry(k));
    streams.out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return kQorpakDone;
}

// Works in three steps: choose entries by mask, sift out unsafe names and repeated ones, and hand
// the rest to ExtractEntriesBelow. A mask without a match or an entry that fails is told and makes
// the status a failure, but the other entries are still extracted.
int Extract(const CommandLine& line, QorpakStreams& streams, Messages& messages)
{
    OpenPackage pak(line.words[0]);
    const PakDirectory& dir = pak.directory;
    int status = kQorpakDone;

    // Chosen entries in directory order, each once.
    std::vector<char> chosen(dir.size(), line.words.size() == 1);
    // Word 0 is the package and the rest are masks; without masks all entries start out chosen.
    // One flag for each entry keeps the directory order and lets two masks match the same entry
    // without extracting it twice.
    for (size_t w = 1; w < line.words.size(); ++w) {
        const std::string& mask = line.words[w];
        const GlobMask glob(mask);
        bool matched = false;
        for (size_t k = 0; k < dir.size(); ++k) {
            if (glob.Matches(dir.Name(k))) {
                chosen[k] = 1;
                matched = true;
            }
        }
        if (!matched) {
            messages.Say(Quoted(mask) + ": no entry of " + line.words[0] + " matches");
            status = kQorpakFailed;
        }
    }

    // Holds directory indexes. The callbacks below get a position in this list instead: with
    // entries 0, 3 and 7 in it, position 1 means directory entry 3.
    std::vector<size_t> work;
    uint64_t bytes = 0;
    for (size_t k = 0; k < dir.size(); ++k) {
        if (!chosen[k])
            continue;
        const std::string_view name = dir.Name(k);
        // An empty reason means that the name may be used as a path below the root.
        if (std::string reason = UnsafeEntryNameReason(name); !reason.empty()) {
            messages.Say(Quoted(name) + ": not extracted: " + reason);
            status = kQorpakFailed;
            continue;
        }
        // The first entry has the same name, so the same masks have chosen it as well and nothing
        // asked for is lost. This is told but leaves the status alone.
        if (!FirstOfItsName(dir, k)) {
            messages.Say(Quoted(name) + ": a later entry of the same name is left out (the first one is the one "
                                        "the game reads)");
            continue;
        }
        work.push_back(k);
        // Unpacked sizes, the same measure that progress.Step is given for each entry later.
        bytes += dir.Entry(k).fileLength;
    }

    const std::string root = line.folderGiven ? line.folder : std::string(".");
    // With nothing left to extract, the folder is not created.
    if (!work.empty()) {
        std::error_code ec;
        fs::create_directories(root, ec);
        // What counts is whether the folder is there now; `ec` only serves to word the message.
        if (!fs::is_directory(root)) {
            messages.Say(root + ": " + (ec ? IoErrorText(ec.value()) : std::string("not a folder")));
            return kQorpakFailed;
        }
    }

    // Lives until the function returns, because the signal caught is asked for again after the
    // extraction.
    std::optional<StopSignals> stops;
    if (streams.catchStops)
        stops.emplace();
    ExtractionResult result;
    {
        // The block ends the progress, and with it the hook in `messages`, before the closing
        // messages.
        Progress progress(streams, messages, work.size(), bytes);
        EntrySource source;
        source.count = work.size();
        source.name = [&](size_t i) { return dir.Name(work[i]); };
        // Reads an entry only when it is asked for, so the package is not unpacked into memory as
        // a whole.
        source.bytes = [&](size_t i) { return ReadPakEntry(pak.file, dir.Entry(work[i])); };
        ExtractionEvents events;
        // Left unset when the caller does not want signals caught.
        if (stops)
            events.stop = [] { return StopSignals::Caught() != 0; };
        // A refused entry is worded like the unsafe names above; other problems follow the name
        // directly.
        events.failed = [&](size_t i, bool refused, const std::string& problem) {
            messages.Say(Quoted(dir.Name(work[i])) + (refused ? ": not extracted: " : ": ") + problem);
            status = kQorpakFailed;
        };
        events.handled = [&](size_t i) { progress.Step(dir.Entry(work[i]).fileLength); };
        result = ExtractEntriesBelow(root, source, events);
    }
    // Does not return at once: if a stop was asked for as well, the exit status below is that of
    // the stop.
    if (!result.error.empty()) {
        messages.Say(root + ": " + result.error +
                     (result.lost > 0 ? " while flushing to disk: the extraction stopped, and the " +
                                            std::to_string(result.lost) + " entries written since the last flush " +
                                            "were taken away"
                                      : " while flushing to disk"));
        status = kQorpakFailed;
    }
    // A stop asked for after the last entry still ends as a stop.
    if (result.stopped || (stops && StopSignals::Caught() != 0)) {
        messages.Say("interrupted: " + std::to_string(result.written) + " of " + std::to_string(work.size()) +
                     " entries written below " + root);
        // For Ctrl+C this is the 130 that the usage text promises.
        return StoppedBySignalStatus(StopSignals::Caught());
    }
    return status;
}

// One file to pack, as found by CollectFiles. `size` is taken at that moment, and Create reads the
// contents later.
struct SourceFile {
    std::string name;  // the game path: relative to the folder, with "/"
    std::string path;
    uint64_t size = 0;
};

// Every regular file below `root` (a link to one counts; links to folders
// are not followed), sorted by name byte by byte. The package being written
// is left out when it lies below the root.
std::vector<SourceFile> CollectFiles(const std::string& root, const std::string& packagePath, Messages& messages,
                                     bool& failed)
{
    std::vector<SourceFile> files;
    struct stat package {};
    // The package may exist from an earlier run. If it cannot be found, there is nothing to leave
    // out.
    const bool packageExists = ::stat(packagePath.c_str(), &package) == 0;
    std::error_code ec;
    fs::recursive_directory_iterator it(root, ec), end;
    // Errors come back in `ec` instead of being thrown. The first one ends the walk and is told
    // after the loop.
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        // A link that leads nowhere answers false here and is passed over without a message.
        if (!it->is_regular_file(typeError))
            continue;
        const std::string path = it->path().string();
        struct stat st {};
        // stat follows links, so the size is that of the file a link leads to. A file that fails
        // here is told and the walk goes on, so that one run shows as many problems as it can.
        if (::stat(path.c_str(), &st) != 0) {
            messages.Say(path + ": " + IoErrorText(errno));
            failed = true;
            continue;
        }
        // Device and inode together name one file however its path is spelled, so "base/pak1.pak"
        // and "./base/pak1.pak" are known as the same.
        if (packageExists && st.st_dev == package.st_dev && st.st_ino == package.st_ino)
            continue;
        // With the root "base", the path "base/maps/a.bsp" gets the name "maps/a.bsp".
        files.push_back({it->path().lexically_relative(root).generic_string(), path, static_cast<uint64_t>(st.st_size)});
    }
    // An iterator that has already become the end has no path to name, so the root stands in for
    // it.
    if (ec) {
        messages.Say((it == end ? root : it->path().string()) + ": " + IoErrorText(ec.value()));
        failed = true;
    }
    // The file system gives its entries in no fixed order; sorting gives the same folder the same
    // order of entries each time.
    std::sort(files.begin(), files.end(), [](const SourceFile& a, const SourceFile& b) { return a.name < b.name; });
    return files;
}

// Collects the files, checks them all, then builds the package in memory and writes it in one go.
// Problems found while collecting and checking only set `failed`, so that the user sees them
// together and not one for each run.
int Create(const CommandLine& line, QorpakStreams& streams, Messages& messages)
{
    const std::string& packagePath = line.words[0];
    const std::string& root = line.words[1];
    if (!fs::is_directory(root)) {
        messages.Say(root + ": not a folder");
        return kQorpakFailed;
    }
    bool failed = false;
    std::vector<SourceFile> files = CollectFiles(root, packagePath, messages, failed);

    // Everything that cannot go in is reported before anything is written.
    uint64_t bytes = 0;
    for (const SourceFile& f : files) {
        // Counted in bytes. A name of exactly 56 passes.
        if (f.name.size() > kPakNameSize) {
            messages.Say(f.path + ": its name " + Quoted(f.name) + " is longer than the 56 bytes a package holds");
            failed = true;
        }
        if (f.name.find('\\') != std::string::npos) {
            messages.Say(f.path + ": its name " + Quoted(f.name) + " holds a backslash, which no extraction accepts");
            failed = true;
        }
        // The largest length that passes is 4294967295 bytes, one less than 4 GiB.
        if (f.size > kMaxFileBytes) {
            messages.Say(f.path + ": a file of 4 GiB or more does not fit in a package");
            failed = true;
        }
        bytes += f.size;
    }
    if (failed) {
        messages.Say(packagePath + ": not written");
        return kQorpakFailed;
    }

    PakWriter writer;
    // `bytes` is the sum of the sizes before compression.
    writer.Reserve(bytes, files.size());
    {
        Progress progress(streams, messages, files.size(), bytes);
        for (const SourceFile& f : files) {
            try {
                const std::vector<uint8_t> data = ReadFileBytes(f.path);
                // Checked again on what was really read, since the file may have grown after its
                // size was taken.
                if (data.size() > kMaxFileBytes)
                    throw QorError("a file of 4 GiB or more does not fit in a package");
                writer.Add(f.name, data, line.store ? PakStorage::Stored : PakStorage::Smaller);
            } catch (const QorError& error) {
                // A package that grew too large is no fault of the file being added, so this one
                // error names the package. It is told apart by its text, which therefore has to
                // stay equal to kPakTooLarge.
                messages.Say((std::string(error.what()) == kPakTooLarge ? packagePath : f.path) + ": " + error.what());
                messages.Say(packagePath + ": not written");
                return kQorpakFailed;
            }
            // Steps by the size taken at collection, so the bar still ends at its total if a file
            // has changed since.
            progress.Step(f.size);
        }
    }
    // The package's path is first written here, so each failure above leaves an older package
    // there as it was. An error from the write itself goes up to RunQorpak.
    WriteFileAtomic(packagePath, writer.Finish());
    return kQorpakDone;
}

// Damage is what this command is asked for, so it goes to standard output, one line for each
// finding. An error in opening or reading the file goes up to RunQorpak as a message instead.
int Verify(const CommandLine& line, QorpakStreams& streams, Messages& messages)
{
    const std::string& path = line.words[0];
    InputFile file(path);
    auto report = [&](std::string_view subject, const std::string& problem) {
        streams.out << subject << ": " << problem << '\n';
    };
    // Tested before the directory is read, so that a file this short gets its own wording.
    if (file.Size() < kPakHeaderSize) {
        report(path, "shorter than a package header");
        return kQorpakFailed;
    }
    // A pointer, so that the directory can be built inside the try block and used after it.
    std::unique_ptr<PakDirectory> directory;
    try {
        directory = std::make_unique<PakDirectory>(file);
    } catch (const QorError& error) {
        // Only a directory past the end of the file is a finding. Other errors say nothing about
        // the package's contents and are thrown on.
        if (std::string(error.what()) != kReadBeyondEnd)
            throw;
        report(path, "the directory runs past the end of the file");
        return kQorpakFailed;
    }
    if (!directory->HasMagic()) {
        report(path, "not a package file (it does not begin with PACK)");
        return kQorpakFailed;
    }

    uint64_t bytes = 0;
    for (size_t k = 0; k < directory->size(); ++k)
        bytes += directory->Entry(k).fileLength;
    int status = kQorpakDone;
    Progress progress(streams, messages, directory->size(), bytes);
    // Goes on after a damaged entry, so one run reports them all, repeated names included.
    for (size_t k = 0; k < directory->size(); ++k) {
        const PakDirEntry e = directory->Entry(k);
        if (std::string problem = CheckPakEntry(file, e); !problem.empty()) {
            report(e.name, problem);
            status = kQorpakFailed;
        }
        progress.Step(e.fileLength);
    }
    return status;
}

} // namespace

std::string QorpakUsageText()
{
    return "Usage: qorpak list PAK [--long]\n"
           "       qorpak extract PAK [-C DIR] [NAME|GLOB...]\n"
           "       qorpak cat PAK NAME\n"
           "       qorpak create PAK DIR [--store]\n"
           "       qorpak verify PAK\n"
           "       qorpak --help | --version\n"
           "\n"
           "Lists, extracts, creates and checks Qorvane package files (pak1.pak, ...).\n"
           "\n"
           "Commands:\n"
           "  list      the entries' names, one a line, in directory order; --long adds\n"
           "            size, stored size and compressed|stored, separated by tabs\n"
           "  extract   writes the entries (all, or those named) below DIR (default the\n"
           "            working folder) with their game paths as folders; a GLOB\n"
           "            matches whole game paths: * and ? any characters and one\n"
           "            character other than /, [abc] [a-z] [!abc] one of a class\n"
           "  cat       writes one entry's bytes to standard output\n"
           "  create    packs every regular file below DIR, named by its path relative\n"
           "            to DIR and compressed where that saves space (--store: never)\n"
           "  verify    decodes every entry and prints one line for each damaged one\n"
           "\n"
           "Ctrl+C stops an extraction between two entries: the entries in place stay,\n"
           "no temporary file is left.\n"
           "\n"
           "Exit status: 0 done, 1 something failed, 2 usage error, 130 extract stopped\n"
           "by Ctrl+C.\n";
}

int RunQorpak(const std::vector<std::string>& args, QorpakStreams streams)
{
    Messages messages(streams.err);
    // Tells the error and gives the usage status, for the caller to return at once.
    auto usage = [&](const std::string& text) {
        messages.Say(text + " (see 'qorpak --help')");
        return kQorpakUsage;
    };
    if (args.empty())
        return usage("no command given");
    const std::string& command = args[0];
    if (command == "--help" || command == "-h") {
        streams.out << QorpakUsageText();
        return kQorpakDone;
    }
    if (command == "--version") {
        streams.out << "qorpak " << QorVersion() << '\n';
        return kQorpakDone;
    }

    // `least` and `most` count the words after the command, options left out: "cat PAK NAME" has
    // 2. `form` follows "qorpak " in the message about a wrong count.
    struct Command {
        const char* name;
        size_t least, most;
        const char* form;
    };
    // A new command needs a row here and a branch below, since a name without its own branch ends
    // up in Verify. SIZE_MAX stands for no upper limit.
    static const Command kCommands[] = {
        {"list", 1, 1, "list PAK [--long]"},
        {"extract", 1, SIZE_MAX, "extract PAK [-C DIR] [NAME|GLOB...]"},
        {"cat", 2, 2, "cat PAK NAME"},
        {"create", 2, 2, "create PAK DIR [--store]"},
        {"verify", 1, 1, "verify PAK"},
    };
    const Command* found = nullptr;
    for (const Command& c : kCommands)
        if (command == c.name)
            found = &c;
    if (!found)
        return usage(command.rfind('-', 0) == 0 ? "unknown option '" + command + "'" : "unknown command '" + command + "'");

    // Declared outside the try block because the last handler names the package from it.
    CommandLine line;
    try {
        line = ParseCommand(command, std::vector<std::string>(args.begin() + 1, args.end()));
        ExpectWords(line, command, found->least, found->most, found->form);
    } catch (const UsageError& error) {
        return usage(error.text);
    }

    try {
        int status = kQorpakFailed;
        // The table has already refused unknown names, so the last branch can only be "verify".
        if (command == "list")
            status = List(line, streams);
        else if (command == "extract")
            status = Extract(line, streams, messages);
        else if (command == "cat")
            status = Cat(line, streams, messages);
        else if (command == "create")
            status = Create(line, streams, messages);
        else
            status = Verify(line, streams, messages);
        // Buffered output may fail only when it is flushed, on a full disk for example. Flushing
        // before the test lets that failure reach the exit status, in place of what the command
        // returned.
        streams.out.flush();
        if (!streams.out) {
            messages.Say("could not write to standard output");
            return kQorpakFailed;
        }
        return status;
    } catch (const QorError& error) {
        // Word 0 is the package for each command in the table, and ExpectWords has made sure that
        // it is there.
        messages.Say(line.words[0] + ": " + error.what());
        return kQorpakFailed;
    }
}
