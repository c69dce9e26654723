#include "platform/fileio.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <new>
#include <random>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/ioerror.h"
#include "platform/seam.h"

namespace {

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release()
    {
        int f = fd_;
        fd_ = -1;
        return f;
    }

private:
    int fd_;
};

} // namespace

bool FileExists(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

uint64_t FileSizeOf(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        RaiseIoError(errno);
    return static_cast<uint64_t>(st.st_size);
}

InputFile::InputFile(const std::string& path)
{
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        RaiseIoError(errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        RaiseIoError(errno);
    if (S_ISDIR(st.st_mode))
        RaiseIoError(EISDIR);
    size_ = static_cast<uint64_t>(st.st_size);
    fd_ = fd.release();
}

InputFile::~InputFile()
{
    ::close(fd_);
}

void InputFile::ReadAt(uint64_t offset, void* dst, uint64_t count) const
{
    auto* p = static_cast<uint8_t*>(dst);
    while (count > 0) {
        size_t chunk = count > (1u << 30) ? (1u << 30) : static_cast<size_t>(count);
        ssize_t got = ::pread(fd_, p, chunk, static_cast<off_t>(offset));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            RaiseIoError(errno);
        }
        if (got == 0)
            RaiseReadBeyondEnd();
        p += got;
        offset += static_cast<uint64_t>(got);
        count -= static_cast<uint64_t>(got);
    }
}

std::vector<uint8_t> ReadFileBytes(const std::string& path)
{
    InputFile file(path);
    auto bytes = AllocateOrRaise(file.Size());
    file.ReadAt(0, bytes.data(), bytes.size());
    return bytes;
}

std::vector<uint8_t> ReadFileRange(const std::string& path, uint64_t offset, uint64_t count)
{
    InputFile file(path);
    if (offset > file.Size() || count > file.Size() - offset)
        RaiseReadBeyondEnd();
    auto bytes = AllocateOrRaise(count);
    file.ReadAt(offset, bytes.data(), count);
    return bytes;
}

namespace {

Seam<int(AtomicWriteStep)> atomicWriteFault;

// True (with errno set) when a test has asked this step to fail.
bool Injected(AtomicWriteStep step)
{
    const int err = atomicWriteFault.Run([](AtomicWriteStep) { return 0; }, step);
    if (err == 0)
        return false;
    errno = err;
    return true;
}

std::string ReadLink(const std::string& path)
{
    std::string target(256, '\0');
    for (;;) {
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n < 0)
            RaiseIoError(errno);
        if (static_cast<size_t>(n) < target.size()) {
            target.resize(static_cast<size_t>(n));
            return target;
        }
        target.resize(target.size() * 2);
    }
}

// The folder part of a path with its last "/", or "" for a bare name.
std::string FolderPart(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The file that a write to `path` replaces: `path` itself, or the end of the
// chain of symbolic links that starts there (which need not exist yet).
// `exists` and `st` tell what lies there.
std::string WriteTarget(const std::string& path, bool& exists, struct stat& st)
{
    std::string current = path;
    for (int hop = 0; hop < 40; ++hop) {
        exists = ::lstat(current.c_str(), &st) == 0;
        if (!exists) {
            if (errno == ENOENT)
                return current;
            RaiseIoError(errno);
        }
        if (!S_ISLNK(st.st_mode))
            return current;
        std::string link = ReadLink(current);
        current = !link.empty() && link[0] == '/' ? link : FolderPart(current) + link;
    }
    RaiseIoError(ELOOP);
}

// Creates a new file beside `target` whose name no other file has, with mode
// 0666 so that the umask gives a new file its usual permissions.
int CreateTemporary(const std::string& target, std::string& tmp)
{
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // Cut a long name so that the suffix never pushes it past the limit of a name.
    const std::string folder = FolderPart(target);
    const std::string name = target.substr(folder.size(), 200);
    // Seeded once for each thread: a batch of thousands of files should not
    // ask the kernel for randomness for each of them. O_EXCL, not the name,
    // is what keeps the file ours.
    thread_local std::mt19937_64 random = [] {
        uint64_t seed = 0;
        if (::getrandom(&seed, sizeof seed, 0) != static_cast<ssize_t>(sizeof seed))
            seed = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                   reinterpret_cast<uintptr_t>(&seed);
        return std::mt19937_64(seed);
    }();
    for (int attempt = 0; attempt < 100; ++attempt) {
        uint64_t bits = random();
        tmp = folder + name + ".";
        for (int i = 0; i < 6; ++i, bits >>= 8)
            tmp += kChars[(bits & 0xFF) % (sizeof kChars - 1)];
        if (Injected(AtomicWriteStep::Create))
            return -1;
        const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Flushes a folder after renames in it, given as FolderPart gives it (""
// for the working folder). A folder that cannot be opened for reading, or
// a file system that cannot flush folders, has nothing for us to flush.
void SyncFolderPath(const std::string& folderPart)
{
    const std::string folder = folderPart.empty() ? std::string(".") : folderPart;
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) {
        if (errno == EACCES)
            return;
        RaiseIoError(errno);
    }
    if ((Injected(AtomicWriteStep::SyncFolder) || ::fsync(dir.get()) != 0) && errno != EINVAL)
        RaiseIoError(errno);
}

// Flushes the folder entry that the rename of `target` changed.
void SyncFolder(const std::string& target) { SyncFolderPath(FolderPart(target)); }

} // namespace

void SetAtomicWriteFault(std::function<int(AtomicWriteStep)> fault) { atomicWriteFault.Set(std::move(fault)); }

PendingFileWrite::PendingFileWrite(const std::string& path, std::span<const uint8_t> bytes, FileSync sync)
    : PendingFileWrite(path, std::span<const std::span<const uint8_t>>(&bytes, 1), sync)
{
}

PendingFileWrite::PendingFileWrite(const std::string& path, std::span<const std::span<const uint8_t>> pieces,
                                   FileSync sync)
{
    struct stat st {};
    bool exists = false;
    path_ = WriteTarget(path, exists, st);
    WriteTemporary({exists, static_cast<unsigned>(st.st_mode)}, pieces, sync);
}

PendingFileWrite::PendingFileWrite(std::string target, Found found, std::span<const std::span<const uint8_t>> pieces,
                                   FileSync sync)
    : path_(std::move(target))
{
    WriteTemporary(found, pieces, sync);
}

void PendingFileWrite::WriteTemporary(Found found, std::span<const std::span<const uint8_t>> pieces, FileSync sync)
{
    const bool replacing = found.exists;
    const mode_t existingMode = static_cast<mode_t>(found.mode);
    // A file marked read-only (no write bit at all) is refused, as the rename
    // would otherwise replace it; this holds for root as well.
    if (replacing) {
        if (S_ISDIR(existingMode))
            RaiseIoError(EISDIR);
        if ((existingMode & 0222) == 0)
            RaiseIoError(EACCES);
    }

    std::string tmp;
    Fd fd(CreateTemporary(path_, tmp));
    if (fd.get() < 0)
        RaiseIoError(errno);
    auto fail = [&](int err) {
        if (fd.get() >= 0)
            ::close(fd.release());
        ::unlink(tmp.c_str());
        RaiseIoError(err);
    };
    if (replacing && (Injected(AtomicWriteStep::Chmod) || ::fchmod(fd.get(), existingMode & 0777) != 0))
        fail(errno);
    for (std::span<const uint8_t> bytes : pieces) {
        const uint8_t* p = bytes.data();
        size_t left = bytes.size();
        while (left > 0) {
            const ssize_t put = Injected(AtomicWriteStep::Write) ? -1 : ::write(fd.get(), p, left);
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                fail(put < 0 ? errno : EIO);
            p += put;
            left -= static_cast<size_t>(put);
        }
    }
    if (sync == FileSync::Now && (Injected(AtomicWriteStep::SyncFile) || ::fsync(fd.get()) != 0) && errno != EINVAL)
        fail(errno);
    // The descriptor is gone after close whatever it answers.
    int closeError = 0;
    if (Injected(AtomicWriteStep::Close)) {
        closeError = errno;
        ::close(fd.release());
    } else if (::close(fd.release()) != 0) {
        closeError = errno;
    }
    if (closeError != 0)
        fail(closeError);
    tmp_ = std::move(tmp);
}

PendingFileWrite::~PendingFileWrite()
{
    if (!tmp_.empty())
        ::unlink(tmp_.c_str());
}

PendingFileWrite::PendingFileWrite(PendingFileWrite&& other) noexcept
    : path_(std::move(other.path_)), tmp_(std::exchange(other.tmp_, std::string()))
{
}

void PendingFileWrite::Commit()
{
    if (tmp_.empty())
        return;
    CommitUnsynced();
    SyncFolder(path_);
}

void PendingFileWrite::CommitUnsynced()
{
    if (tmp_.empty())
        return;
    if (Injected(AtomicWriteStep::Rename) || ::rename(tmp_.c_str(), path_.c_str()) != 0) {
        const int err = errno;
        ::unlink(tmp_.c_str());
        tmp_.clear();
        RaiseIoError(err);
    }
    tmp_.clear();
}

void PendingFileWrite::CommitAll(std::span<PendingFileWrite> writes)
{
    enum class How { Created, Exchanged, Replaced };
    struct Placed {
        PendingFileWrite* write;
        How how;  // Exchanged: the old content is at write->tmp_ until the end
    };
    std::vector<Placed> placed;
    auto removeTemporaries = [&] {
        for (PendingFileWrite& w : writes) {
            if (!w.tmp_.empty())
                ::unlink(w.tmp_.c_str());
            w.tmp_.clear();
        }
    };
    for (PendingFileWrite& w : writes) {
        if (w.tmp_.empty())
            continue;
        const char* from = w.tmp_.c_str();
        const char* to = w.path_.c_str();
        int err = 0;
        How how = How::Created;
        if (Injected(AtomicWriteStep::Rename)) {
            err = errno;
        } else if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) {
            how = How::Created;
        } else if (errno == EEXIST && ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_EXCHANGE) == 0) {
            how = How::Exchanged;
        } else if (errno == EINVAL) {
            // A file system without these renames: a plain one, which cannot
            // give a replaced file back.
            how = ::access(to, F_OK) == 0 ? How::Replaced : How::Created;
            if (::rename(from, to) != 0)
                err = errno;
        } else {
            err = errno;
        }
        if (err != 0) {
            // Newest first, so that each name gets back what it held.
            for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
                PendingFileWrite& done = *it->write;
                if (it->how == How::Exchanged)
                    ::renameat2(AT_FDCWD, done.tmp_.c_str(), AT_FDCWD, done.path_.c_str(), RENAME_EXCHANGE);
                else if (it->how == How::Created)
                    ::unlink(done.path_.c_str());
            }
            removeTemporaries();
            RaiseIoError(err);
        }
        if (how != How::Exchanged)
            w.tmp_.clear();
        placed.push_back({&w, how});
    }
    // What is left at the temporary names is the old content of replaced files.
    removeTemporaries();
    std::vector<std::string> folders;
    for (const Placed& p : placed) {
        const std::string folder = FolderPart(p.write->path_);
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
            folders.push_back(folder);
            SyncFolder(p.write->path_);
        }
    }
}

void SyncFolderOf(const std::string& file) { SyncFolder(file); }

BatchFileWriter::~BatchFileWriter()
{
    Discard();
    for (const auto& [device, fd] : fileSystems_)
        ::close(fd);
}

void BatchFileWriter::Add(const std::string& path, std::span<const uint8_t> bytes)
{
    PendingFileWrite write(path, bytes, FileSync::Later);
    NoteFileSystem(write);
    pending_.push_back(std::move(write));
    pendingBytes_ += bytes.size();
}

void BatchFileWriter::AddChecked(const std::string& path, std::span<const uint8_t> bytes, bool exists, unsigned mode)
{
    PendingFileWrite write(path, PendingFileWrite::Found{exists, mode},
                           std::span<const std::span<const uint8_t>>(&bytes, 1), FileSync::Later);
    NoteFileSystem(write);
    pending_.push_back(std::move(write));
    pendingBytes_ += bytes.size();
}

void BatchFileWriter::NoteFileSystem(const PendingFileWrite& write)
{
    // Files of a batch mostly come folder after folder.
    const std::string folder = FolderPart(write.path_);
    if (!fileSystems_.empty() && folder == lastFolder_)
        return;
    struct stat st {};
    if (::stat(write.tmp_.c_str(), &st) != 0)
        RaiseIoError(errno);
    lastFolder_ = folder;
    for (const auto& [device, fd] : fileSystems_)
        if (device == static_cast<uint64_t>(st.st_dev))
            return;
    // Any descriptor on the file system will do: the folder's, or failing
    // that (a folder that cannot be read) the new file's own, which stays
    // on the file system when it is renamed.
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        fd = ::open(write.tmp_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        fd = ::open(write.tmp_.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        RaiseIoError(errno);
    fileSystems_.emplace_back(static_cast<uint64_t>(st.st_dev), fd);
}

bool BatchFileWriter::SyncFileSystems()
{
    for (const auto& [device, fd] : fileSystems_) {
        if (Injected(AtomicWriteStep::SyncFileSystem) || ::syncfs(fd) != 0) {
            // No such call here (an old kernel, a sandbox), or a file system
            // that cannot be flushed as a whole.
            if (errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP || errno == ENOTSUP)
                return false;
            RaiseIoError(errno);
        }
    }
    return true;
}

std::vector<BatchFileWriter::Failure> BatchFileWriter::Place()
{
    std::vector<Failure> failures;
    if (pending_.empty())
        return failures;
    try {
        if (!SyncFileSystems()) {
            // No flush of a whole file system here: each file's own.
            for (const PendingFileWrite& w : pending_) {
                int raw = ::open(w.tmp_.c_str(), O_RDONLY | O_CLOEXEC);
                if (raw < 0)
                    raw = ::open(w.tmp_.c_str(), O_WRONLY | O_CLOEXEC);
                Fd fd(raw);
                if (fd.get() < 0 ||
                    ((Injected(AtomicWriteStep::SyncFile) || ::fsync(fd.get()) != 0) && errno != EINVAL))
                    RaiseIoError(errno);
            }
        }
    } catch (...) {
        Discard();
        throw;
    }
    for (size_t k = 0; k < pending_.size(); ++k) {
        PendingFileWrite& w = pending_[k];
        try {
            w.CommitUnsynced();
            placedFolders_.insert(FolderPart(w.path_));
        } catch (const QorError& error) {
            failures.push_back({k, error.what()});
        }
    }
    pending_.clear();
    pendingBytes_ = 0;
    return failures;
}

void BatchFileWriter::Discard()
{
    pending_.clear();  // each removes its temporary file
    pendingBytes_ = 0;
}

void BatchFileWriter::Finish()
{
    if (placedFolders_.empty())
        return;
    if (!SyncFileSystems()) {
        for (const std::string& folder : placedFolders_)
            SyncFolderPath(folder);
    }
    placedFolders_.clear();
}

void WriteFileAtomic(const std::string& path, std::span<const uint8_t> bytes)
{
    PendingFileWrite(path, bytes).Commit();
}

void CopyFileReplace(const std::string& src, const std::string& dst)
{
    auto bytes = ReadFileBytes(src);
    WriteFileAtomic(dst, bytes);
}

void DeleteFileIfExists(const std::string& path)
{
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        RaiseIoError(errno);
}

void WriteTemporaryFile(const std::string& path, std::vector<uint8_t>&& bytes, std::vector<uint8_t>* kept)
{
    WriteTemporaryFile(path, std::span<const uint8_t>(bytes));
    if (kept)
        *kept = std::move(bytes);
}

void WriteTemporaryFile(const std::string& path, std::span<const uint8_t> bytes)
{
    std::string tmp = path + ".XXXXXX";
    int raw = ::mkstemp(tmp.data());
    if (raw < 0)
        RaiseIoError(errno);
    Fd fd(raw);
    auto fail = [&](int err) {
        ::unlink(tmp.c_str());
        RaiseIoError(err);
    };
    // mkstemp gives 0600; the file gets the permissions a plain create would.
    mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd.get(), 0666 & ~mask) != 0)
        fail(errno);
    const uint8_t* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t put = ::write(fd.get(), p, left);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            fail(errno);
        }
        p += put;
        left -= static_cast<size_t>(put);
    }
    if (::close(fd.release()) != 0)
        fail(errno);
    // Renaming over the old file would make ext4 start writing the new one
    // to disk (its guard for replace-by-rename); taking the old one away
    // first spares that, at the cost of a moment with no file at all.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        fail(errno);
    if (::rename(tmp.c_str(), path.c_str()) != 0)
        fail(errno);
}
