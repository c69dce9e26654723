/*
 * Lists the entries of the numbered packages in the data directory, and reads or extracts them.
 * ListGamePackages first gathers the packages, then goes through their names in lookup order to
 * mark the entries that a loose file or an earlier entry hides. Each package keeps the stamp it
 * was listed with, and ReadGamePakEntry compares that with the file's present stamp before it uses
 * the listed directory. ExtractGamePakEntries drops repeated game paths and hands the rest to
 * ExtractEntriesBelow through callbacks.
 */
#include "meshscope/gamedata/pakindex.h"

#include <unordered_map>
#include <unordered_set>

#include "pak/pakextract.h"
#include "pak/pakfiles.h"
#include "platform/fileio.h"
#include "platform/ioerror.h"
#include "platform/paths.h"
#include "meshscope/gamedata/qorwals.h"

namespace {

inline constexpr int kMaxPakNumber = 256;

// Whether a loose file lies at each game path. Most data directories hold
// only packages, so a path's folders are tested first, once each: a missing
// "models" folder answers for every model at one stat.
class LooseFiles {
public:
    bool Exists(std::string_view gamePath)
    {
        const std::string name(gamePath);
        // A name that the loose lookup does not allow counts as having no loose file, and the disk
        // is not asked.
        if (!LooseLookupAllowed(name))
            return false;
        const size_t slash = gamePath.rfind('/');
        if (slash != std::string_view::npos && !FolderExists(gamePath.substr(0, slash)))
            return false;
        return FileExists(LoosePath(name));
    }

private:
    bool FolderExists(std::string_view folder)
    {
        auto it = folders_.find(std::string(folder));
        if (it != folders_.end())
            return it->second;
        const size_t slash = folder.rfind('/');
        // Parents are settled first: for "models/tank/skins" that is "models", then "models/tank".
        // When "models" is missing, both folders below it are recorded as missing without a test
        // of their own.
        bool exists = slash == std::string_view::npos || FolderExists(folder.substr(0, slash));
        if (exists)
            exists = DirectoryExists(LoosePath(std::string(folder)));
        folders_.emplace(std::string(folder), exists);
        return exists;
    }

    // Holds missing folders as well as existing ones. It lives for one listing, so a reload tests
    // the disk again.
    std::unordered_map<std::string, bool> folders_;
};

} // namespace

GamePackages ListGamePackages()
{
    ForgetOtherDataDirectories();
    GamePackages list;
    list.dataDir = DataDirectory();
    for (int n = 1; n <= kMaxPakNumber; ++n) {
        GamePackage package;
        package.number = n;
        package.path = PakPath(n);
        if (!StampPakFile(package.path, package.stamp))
            break;
        const std::string shown = ExtractFileName(package.path);
        try {
            package.directory = PakDirectories().Get(package.path, package.stamp);
        } catch (const QorError& e) {
            // A lookup that reaches this package ends with this error.
            list.notes.push_back(shown + ": " + e.what() + "; the packages after it are not read");
            // Leaves before the push_back below, so a package whose directory cannot be read
            // appears in the notes and not in packages.
            break;
        }
        // Such a file keeps its place in packages with a null directory. The loops below test for
        // that, and no entry refers to it.
        if (!package.directory->HasMagic()) {
            list.notes.push_back(shown + " is not a package file; the lookups pass over it");
            package.directory.reset();
        }
        list.packages.push_back(std::move(package));
    }

    size_t total = 0;
    for (const GamePackage& p : list.packages)
        total += p.directory ? p.directory->size() : 0;
    list.entries.reserve(total);
    // The package (index) whose entry a lookup of each name finds.
    std::unordered_map<std::string_view, uint32_t> firstHolder;
    // The keys are views of names, so they rely on the directories that list.packages keeps alive.
    firstHolder.reserve(total);
    LooseFiles loose;
    for (uint32_t p = 0; p < list.packages.size(); ++p) {
        const auto& directory = list.packages[p].directory;
        if (!directory)
            continue;
        for (uint32_t k = 0; k < directory->size(); ++k) {
            GamePakEntry e;
            e.package = p;
            e.index = k;
            const std::string_view name = directory->Name(k);
            // emplace leaves a key that is already there alone, so holder stays with the first
            // package: when packages 0, 1 and 2 hold the same path, the entries of 1 and 2 both
            // get shadowedBy 0. For a repeat within one package, shadowedBy is that package's own
            // index.
            auto [holder, first] = firstHolder.emplace(name, p);
            // Tested ahead of shadowing, so a loose file marks each entry of its path, the first
            // holder's too.
            if (loose.Exists(name)) {
                e.mark = PakEntryMark::LooseOverrides;
            } else if (!first) {
                e.mark = PakEntryMark::Shadowed;
                e.shadowedBy = holder->second;
            }
            list.entries.push_back(e);
        }
    }
    return list;
}

std::vector<uint8_t> ReadGamePakEntry(const GamePackages& list, const GamePakEntry& entry)
{
    const GamePackage& package = list.packages[entry.package];
    // The directory the entry was listed from must still be the package's.
    PakFileStamp now;
    // A file that can no longer be stamped counts as changed too.
    if (!StampPakFile(package.path, now) || !(now == package.stamp))
        throw QorError(kPackageChanged);
    return ReadPakEntry(InputFile(package.path), package.directory->Entry(entry.index));
}

PakExtraction ExtractGamePakEntries(const GamePackages& list, const std::vector<GamePakEntry>& entries,
                                    const std::string& folder, const std::function<bool(size_t done)>& keepGoing)
{
    // Of entries that share a game path, the first one stands for them all.
    std::vector<size_t> work;
    work.reserve(entries.size());
    std::unordered_set<std::string_view> seen;
    // work maps places in the batch to places in entries: for the names a, b, a, c it becomes 0,
    // 1, 3.
    for (size_t k = 0; k < entries.size(); ++k)
        if (seen.insert(list.Name(entries[k])).second)
            work.push_back(k);

    PakExtraction result;
    size_t next = 0;  // of work
    EntrySource source;
    source.count = work.size();
    source.name = [&](size_t i) { return list.Name(entries[work[i]]); };
    // The stamp is compared for each entry, so a package replaced halfway through is noticed at
    // the next entry read from it.
    source.bytes = [&](size_t i) { return ReadGamePakEntry(list, entries[work[i]]); };
    ExtractionEvents events;
    // stop asks the opposite of keepGoing. work[next] counts in the caller's entries, repeats
    // included: for c in a, b, a, c it passes 3, though c is third in the batch.
    if (keepGoing)
        events.stop = [&] { return !keepGoing(work[next]); };
    events.failed = [&](size_t i, bool, const std::string& problem) {
        result.problems.push_back(std::string(list.Name(entries[work[i]])) + ": " + problem);
    };
    events.handled = [&](size_t) { ++next; };
    const ExtractionResult done = ExtractEntriesBelow(folder, source, events);
    result.written = done.written;
    result.cancelled = done.stopped;
    // An error of the batch as a whole comes after those of single entries and is headed by the
    // folder, not by an entry's name.
    if (!done.error.empty()) {
        std::string problem = folder + ": " + done.error;
        if (done.lost > 0)
            problem += ": the extraction stopped, and the last " + std::to_string(done.lost) +
                       " entries written were taken away";
        result.problems.push_back(problem);
    }
    return result;
}
