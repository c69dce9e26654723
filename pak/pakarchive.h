// Package files on disk: a package's directory read once and searched by
// name, the bytes of one entry, and a cache of directories that are read
// again only when their file changes.
#pragma once

#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pak/pakformat.h"

class InputFile;

// A package's header and directory exactly as the header describes them
// (whatever its magic), with an index of the first entry of each name.
class PakDirectory {
public:
    static constexpr size_t npos = SIZE_MAX;

    // Reads the header and the directory. A header or directory that runs
    // past the end of the file raises "Read beyond end of file" before
    // anything is allocated for it.
    explicit PakDirectory(const InputFile& file);
    // The same on a package held in memory.
    explicit PakDirectory(std::span<const uint8_t> file);

    const PakHeader& Header() const { return header_; }
    bool HasMagic() const { return HasPakMagic(header_); }
    // The number of whole entries (a remainder of the directory length is ignored).
    size_t size() const { return raw_.size() / kPakEntrySize; }
    std::string_view Name(size_t k) const { return PakEntryName(raw_.data() + k * kPakEntrySize); }
    PakDirEntry Entry(size_t k) const { return PakEntryAt(raw_.data() + k * kPakEntrySize); }
    // The index of the first entry named exactly `name`, or npos.
    size_t Find(std::string_view name) const;

private:
    void Index();

    PakHeader header_;
    std::vector<uint8_t> raw_;
    // Open addressing in one allocation: entry index + 1 of the first entry
    // of each name, 0 for an empty slot; a power of two of slots.
    std::vector<uint32_t> slots_;
};

// The bytes of one entry of an open package: a stored entry as it lies, a
// compressed one decoded (zero-filled to its file length). A range past the
// end of the file raises "Read beyond end of file"; a file length that the
// stored bytes cannot decode to, or a damaged stream, raises "Damaged package
// entry". Both are checked before the entry's memory is allocated.
std::vector<uint8_t> ReadPakEntry(const InputFile& file, const PakDirEntry& entry);
std::vector<uint8_t> ReadPakEntry(std::span<const uint8_t> file, const PakDirEntry& entry);

// Why an entry cannot be read: "" when it decodes whole to its file length,
// else a short reason ("data past the end of the file", "Damaged package
// entry", "stream ends after N of M bytes").
std::string CheckPakEntry(const InputFile& file, const PakDirEntry& entry);
std::string CheckPakEntry(std::span<const uint8_t> file, const PakDirEntry& entry);

// What identifies one state of a file: when any of these differ, the file
// may have changed.
struct PakFileStamp {
    uint64_t device = 0, inode = 0, size = 0;
    timespec modified{}, changed{};
    bool operator==(const PakFileStamp& other) const;
};

// The stamp of the file at `path` and whether it is one that may be read as
// a package (anything but a folder); false when nothing is there.
bool StampPakFile(const std::string& path, PakFileStamp& stamp);

// Parsed directories by package path. Get() answers from the cache while the
// file's stamp is the one seen when it was read. A file modified within the
// last two seconds of its reading is read again next time: timestamps are
// coarse, and a rewrite of the same size in the same tick would otherwise go
// unnoticed.
class PakDirectoryCache {
public:
    // Raises the I/O error of a missing or unreadable file, and what
    // PakDirectory raises; a failed read leaves nothing in the cache.
    std::shared_ptr<const PakDirectory> Get(const std::string& path);
    // The same with the file's stamp taken by the caller (one stat for both).
    std::shared_ptr<const PakDirectory> Get(const std::string& path, const PakFileStamp& stamp);
    void Clear();
    // How many directories have been read from disk (for tests).
    uint64_t Reads() const { return reads_; }

private:
    struct Slot {
        PakFileStamp stamp;
        bool settled = false;  // the file was old enough to trust its stamp
        std::shared_ptr<const PakDirectory> directory;
    };
    std::map<std::string, Slot> slots_;
    uint64_t reads_ = 0;
};
