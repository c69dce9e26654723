// Every entry of every package that the game-file lookups would try, for
// the package browser: package 1 upwards to the first missing number, each
// entry marked when the lookups would not use it (a loose file of the same
// game path overrides it, or an earlier package, or an earlier entry of the
// same package, holds the same game path). No Qt.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pak/pakarchive.h"

enum class PakEntryMark {
    Used,            // what a lookup of its game path finds
    Shadowed,        // an earlier package or entry holds the same game path
    LooseOverrides,  // a loose file in the data directory is found instead
};

struct GamePackage {
    int number = 0;    // N of pakN.pak
    std::string path;  // as the lookups form it
    PakFileStamp stamp;  // when it was listed
    std::shared_ptr<const PakDirectory> directory;  // none for a file that is not a package
};

struct GamePakEntry {
    uint32_t package = 0;  // index into GamePackages::packages
    uint32_t index = 0;    // entry of that package's directory
    PakEntryMark mark = PakEntryMark::Used;
    uint32_t shadowedBy = 0;  // for Shadowed: the package (index) whose entry is used
};

struct GamePackages {
    std::string dataDir;
    std::vector<GamePackage> packages;
    std::vector<GamePakEntry> entries;  // package by package, each in directory order
    // Packages that are passed over ("pak2.pak is not a package file") or
    // that end the list ("pak3.pak: Read beyond end of file"), one a line.
    std::vector<std::string> notes;

    std::string_view Name(const GamePakEntry& e) const { return packages[e.package].directory->Name(e.index); }
    PakDirEntry Entry(const GamePakEntry& e) const { return packages[e.package].directory->Entry(e.index); }
};

// Reads the packages of the data directory now in use (through the cache
// the lookups share).
GamePackages ListGamePackages();

// The bytes of one listed entry. Raises the I/O errors and "Damaged package
// entry" as extraction does, and refuses (a QorError) when the package has
// changed since it was listed.
std::vector<uint8_t> ReadGamePakEntry(const GamePackages& list, const GamePakEntry& entry);

// What ExtractGamePakEntries did.
struct PakExtraction {
    size_t written = 0;
    std::vector<std::string> problems;  // one per entry not written: "NAME: why"
    bool cancelled = false;
};

// Writes the entries below `folder` (a folder that exists), each under its
// game path, as one batch (see ExtractEntriesBelow): no entry is ever seen
// half written, and the disk is flushed once for many entries. Of entries
// that share a game path only the first is written. `keepGoing` is asked
// before each entry, with the number of entries before it; when it answers
// false the rest are left out, what is in place stays and no temporary file
// is left. It may run on any thread.
PakExtraction ExtractGamePakEntries(const GamePackages& list, const std::vector<GamePakEntry>& entries,
                                    const std::string& folder, const std::function<bool(size_t done)>& keepGoing);

inline constexpr const char* kPackageChanged = "The package has changed since it was listed; reload the list";
