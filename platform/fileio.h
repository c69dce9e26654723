// File operations that raise the standard I/O errors. Plain std/POSIX, no Qt,
// so the format readers that use them can be tested and fuzzed without a window.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

bool FileExists(const std::string& path);       // a regular file (or anything but a directory)
bool DirectoryExists(const std::string& path);

// Size in bytes; raises the I/O error when the file cannot be examined.
uint64_t FileSizeOf(const std::string& path);

// A file open for reading. Opening raises the standard I/O error ("File not
// found" etc.); a directory is refused. Size() is the size when it was opened.
class InputFile {
public:
    explicit InputFile(const std::string& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    uint64_t Size() const { return size_; }
    // Reads exactly `count` bytes at `offset`; a file that holds fewer (one
    // that shrank since it was opened, too) gives "Read beyond end of file".
    void ReadAt(uint64_t offset, void* dst, uint64_t count) const;

private:
    int fd_ = -1;
    uint64_t size_ = 0;
};

// Reads a whole file. Raises "File not found" etc.
std::vector<uint8_t> ReadFileBytes(const std::string& path);

// Reads exactly `count` bytes at `offset`; raises "Read beyond end of file"
// when the file holds fewer. The size is checked before any allocation.
std::vector<uint8_t> ReadFileRange(const std::string& path, uint64_t offset, uint64_t count);

// Writes a whole file atomically: a temporary file in the target's folder is
// written, flushed to disk and renamed over the target, and the folder is
// flushed after the rename. A target that is a symbolic link is written
// through: the file it points to (created when the link dangles) gets the new
// content and the link stays. The new file keeps the old one's permission
// bits (without set-user-ID, set-group-ID and sticky bits); a new file gets
// 0666 less the umask. A failure before the rename removes the temporary
// file, raises the standard I/O error and leaves the old file as it was; a
// failed flush of the folder after it raises the error with the new content
// in place.
void WriteFileAtomic(const std::string& path, std::span<const uint8_t> bytes);

// Whether a temporary file is flushed to disk as soon as it is written
// (Now), or left for the caller to flush together with many others
// (Later: BatchFileWriter does, with one flush of the file system).
enum class FileSync { Now, Later };

// WriteFileAtomic in its two steps, for callers that write many files at
// once and must put them in place in a given order: the constructor writes
// and flushes the temporary file (the slow part, which may run on any
// thread), Commit() renames it over the target and flushes the folder. A
// write that is never committed removes its temporary file. Both steps
// raise the I/O error.
class PendingFileWrite {
public:
    PendingFileWrite(const std::string& path, std::span<const uint8_t> bytes, FileSync sync = FileSync::Now);
    // The file's bytes in pieces, written one after the other.
    PendingFileWrite(const std::string& path, std::span<const std::span<const uint8_t>> pieces,
                     FileSync sync = FileSync::Now);
    ~PendingFileWrite();
    PendingFileWrite(PendingFileWrite&& other) noexcept;
    PendingFileWrite& operator=(PendingFileWrite&&) = delete;
    PendingFileWrite(const PendingFileWrite&) = delete;
    PendingFileWrite& operator=(const PendingFileWrite&) = delete;

    void Commit();
    // The rename alone, for a caller that puts many files in place in one
    // folder: it flushes the folder once, with SyncFolderOf(Target()), when
    // they are all there. Until then a crash may lose the renames (never a
    // file's content: the old or the new one is there whole).
    void CommitUnsynced();
    // The file that is replaced: the end of any chain of links.
    const std::string& Target() const { return path_; }

    // Commits several writes as one, all or none: an existing file is
    // exchanged with its new content, so that when putting a later one in
    // place fails, the files already placed get back what they held (a new
    // one is removed) before the error is raised. No temporary file is left.
    // (On a file system that cannot exchange two names, a replaced file is
    // renamed over and cannot be given back.)
    static void CommitAll(std::span<PendingFileWrite> writes);

private:
    friend class BatchFileWriter;
    // What lies at a path before it is written: nothing, or a file of the mode.
    struct Found {
        bool exists = false;
        unsigned mode = 0;
    };
    PendingFileWrite(std::string target, Found found, std::span<const std::span<const uint8_t>> pieces, FileSync sync);
    void WriteTemporary(Found found, std::span<const std::span<const uint8_t>> pieces, FileSync sync);

    std::string path_;  // the file that is replaced: the end of any chain of links
    std::string tmp_;   // empty once committed or moved from
};

// Many files written as one batch, for extractions of thousands of them:
// the data is made durable once for the batch rather than twice for every
// file. Add() writes each file to a temporary name beside its target,
// unflushed; Place() flushes them all (one flush of each file system they
// lie on) and then renames each over its target; Finish() makes the renames
// durable with one more flush. As with WriteFileAtomic, a file is never
// seen half written under its own name, an existing file is replaced whole
// or not at all (keeping its permission bits), a read-only one is refused,
// and a target that is a symbolic link is written through.
//
// On a power loss, every target holds its old content or its new one,
// whole: a rename never reaches the disk before the data it names. Renames
// not yet made durable by a later Place() or by Finish() may be undone, and
// temporary files may be left beside their targets (those written since
// the last Place(), and those of renames that were undone).
//
// A batch is used by one thread at a time; Place() may run on another
// thread than the Add()s before it.
class BatchFileWriter {
public:
    BatchFileWriter() = default;
    // Removes the temporary files of writes not placed (as Discard()).
    ~BatchFileWriter();
    BatchFileWriter(const BatchFileWriter&) = delete;
    BatchFileWriter& operator=(const BatchFileWriter&) = delete;

    // Writes `bytes` to a temporary file for `path`. Raises the I/O error;
    // a failed write leaves no file and the batch as it was.
    void Add(const std::string& path, std::span<const uint8_t> bytes);
    // The same for a path that the caller has just looked at (lstat), which
    // spares the writer looking again: `exists` false when nothing was
    // there, else `mode` is the mode of what was there, which is no
    // symbolic link. (Should a file appear there meanwhile, the rename
    // still replaces it whole.)
    void AddChecked(const std::string& path, std::span<const uint8_t> bytes, bool exists, unsigned mode);
    size_t PendingFiles() const { return pending_.size(); }
    uint64_t PendingBytes() const { return pendingBytes_; }

    // A file of the batch that could not be put in place: its position
    // among the files added since the last Place(), and the error's text.
    struct Failure {
        size_t index;
        std::string error;
    };
    // Flushes the pending files to disk, then renames each over its target
    // in the order added. A file whose rename fails is reported (its
    // temporary file removed) and the others still go in place. A failed
    // flush raises its I/O error with no file of the batch placed and no
    // temporary file left.
    std::vector<Failure> Place();
    // Removes the temporary files of the writes not placed.
    void Discard();
    // Makes the renames of every Place() so far durable: one flush of each
    // file system they lie on (each folder's own flush where a file system
    // cannot be flushed as a whole). Raises the I/O error.
    void Finish();

private:
    // Keeps a descriptor on the file system of each file, for flushing it whole.
    void NoteFileSystem(const PendingFileWrite& write);
    // Flushes every file system written to; false when the system cannot
    // flush a file system as a whole. Raises the I/O error.
    bool SyncFileSystems();

    std::vector<PendingFileWrite> pending_;
    uint64_t pendingBytes_ = 0;
    std::vector<std::pair<uint64_t, int>> fileSystems_;  // device and a descriptor on it
    std::string lastFolder_;                             // of the last file noted
    std::unordered_set<std::string> placedFolders_;      // renamed into since the last Finish()
};

// Flushes the folder that holds `file` (after renames in it). A folder that
// cannot be opened for reading, or a file system that cannot flush folders,
// has nothing to flush. Raises the I/O error.
void SyncFolderOf(const std::string& file);

// The system calls that WriteFileAtomic makes, in their order, and
// BatchFileWriter's flush of a whole file system. Tests make one of them
// fail through SetAtomicWriteFault.
enum class AtomicWriteStep { Create, Chmod, Write, SyncFile, Close, Rename, SyncFolder, SyncFileSystem };
// Called before each step with the step; a non-zero result makes that step
// fail with that errno. An empty function (the default) injects nothing.
void SetAtomicWriteFault(std::function<int(AtomicWriteStep)> fault);

// Copies src over dst (atomically, as above).
void CopyFileReplace(const std::string& src, const std::string& dst);

// Deletes a file if there is one; a missing file is not an error.
void DeleteFileIfExists(const std::string& path);

// Replaces a scratch file (the private temporary files): readers see the
// whole old file, none, or the whole new one, never a part. It is not
// flushed to disk, as such a file is rewritten at each use and need not
// outlive a crash.
void WriteTemporaryFile(const std::string& path, std::span<const uint8_t> bytes);
// The same, then hands the bytes on to `kept` when one is given (a caller
// that goes on to use what it wrote need not read the file back).
void WriteTemporaryFile(const std::string& path, std::vector<uint8_t>&& bytes, std::vector<uint8_t>* kept);
