// Writing package entries out below a folder, as qorpak's extract and the
// viewer's package browser do: every game path becomes folders and a file
// below the folder, and nothing is ever written outside it.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Why an entry's name may not be written below a folder (it is empty or
// absolute, or holds a ".." component, a backslash or an empty component),
// or "" when it may.
std::string UnsafeEntryNameReason(std::string_view name);

// The entries of one extraction: how many, and for each its game path and
// its bytes (reading them may raise the entry's error, "Damaged package
// entry" and the like).
struct EntrySource {
    size_t count = 0;
    std::function<std::string_view(size_t k)> name;
    std::function<std::vector<uint8_t>(size_t k)> bytes;
};

// What an extraction tells its caller as it goes; each may be left empty.
struct ExtractionEvents {
    // Asked before each entry: true stops the extraction there.
    std::function<bool()> stop;
    // Entry k is not written, and why: refused for its name or its path
    // ("the name has a '..' component", "/out/models is a symbolic link"),
    // or an error reading or writing it ("Damaged package entry", "Disk full").
    std::function<void(size_t k, bool refused, const std::string& problem)> failed;
    // Entry k has been dealt with (written, or failed): for progress.
    std::function<void(size_t k)> handled;
};

struct ExtractionResult {
    size_t written = 0;    // entries in place under their own names
    bool stopped = false;  // stop() answered true before the last entry
    // Set when flushing the written files to disk failed: the extraction
    // ended there, with `lost` entries written since the last flush taken
    // away again (the ones before stay in place).
    std::string error;
    size_t lost = 0;
};

// Writes the entries below `root` (a folder that exists), each under its
// game path, making the folders on the way, in one batch of files
// (BatchFileWriter): a file is never seen half written under its own name,
// an existing file is replaced whole or not at all, and the data reaches
// the disk with one flush for many entries. A name that could lead outside
// the folder is refused (UnsafeEntryNameReason), and so is a path that would
// pass through a symbolic link or find a file where a folder belongs: an
// extraction never writes through a link. Entries are written in their
// order and each failure is reported; the others still go in place. When
// asked to stop, the entries not yet in place are taken away (no temporary
// file is left) and those in place stay, durable.
ExtractionResult ExtractEntriesBelow(const std::string& root, const EntrySource& source,
                                     const ExtractionEvents& events);
