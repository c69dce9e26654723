// File operations that raise the standard I/O errors. Plain std/POSIX, no Qt,
// so the format readers that use them can be tested and fuzzed without a window.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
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

// WriteFileAtomic in its two steps, for callers that write many files at
// once and must put them in place in a given order: the constructor writes
// and flushes the temporary file (the slow part, which may run on any
// thread), Commit() renames it over the target and flushes the folder. A
// write that is never committed removes its temporary file. Both steps
// raise the I/O error.
class PendingFileWrite {
public:
    PendingFileWrite(const std::string& path, std::span<const uint8_t> bytes);
    // The file's bytes in pieces, written one after the other.
    PendingFileWrite(const std::string& path, std::span<const std::span<const uint8_t>> pieces);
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
    std::string path_;  // the file that is replaced: the end of any chain of links
    std::string tmp_;   // empty once committed or moved from
};

// Flushes the folder that holds `file` (after renames in it). A folder that
// cannot be opened for reading, or a file system that cannot flush folders,
// has nothing to flush. Raises the I/O error.
void SyncFolderOf(const std::string& file);

// The system calls that WriteFileAtomic makes, in their order. Tests make
// one of them fail through SetAtomicWriteFault.
enum class AtomicWriteStep { Create, Chmod, Write, SyncFile, Close, Rename, SyncFolder };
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
