#include "platform/fileio.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "platform/ioerror.h"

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

std::vector<uint8_t> Allocate(uint64_t count)
{
    if (count > SIZE_MAX / 2)
        RaiseOutOfMemory();
    try {
        return std::vector<uint8_t>(static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
        RaiseOutOfMemory();
    }
}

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
    auto bytes = Allocate(file.Size());
    file.ReadAt(0, bytes.data(), bytes.size());
    return bytes;
}

std::vector<uint8_t> ReadFileRange(const std::string& path, uint64_t offset, uint64_t count)
{
    InputFile file(path);
    if (offset > file.Size() || count > file.Size() - offset)
        RaiseReadBeyondEnd();
    auto bytes = Allocate(count);
    file.ReadAt(offset, bytes.data(), count);
    return bytes;
}

PendingFileWrite::PendingFileWrite(const std::string& path, std::span<const uint8_t> bytes) : path_(path)
{
    // A file marked read-only (no write bit at all) is refused, as the rename
    // below would otherwise replace it; this holds for root as well.
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode))
            RaiseIoError(EISDIR);
        if ((existing.st_mode & 0222) == 0)
            RaiseIoError(EACCES);
    }
    std::string tmp = path + ".XXXXXX";
    int raw = ::mkstemp(tmp.data());
    if (raw < 0)
        RaiseIoError(errno);
    Fd fd(raw);
    auto fail = [&](int err) {
        ::unlink(tmp.c_str());
        RaiseIoError(err);
    };
    // mkstemp gives 0600; a saved file gets the usual permissions. The
    // umask can only be read by setting it, which would race between
    // threads that write at once: it is read once.
    static const mode_t mask = [] {
        const mode_t m = ::umask(0);
        ::umask(m);
        return m;
    }();
    struct stat old {};
    mode_t mode = (::stat(path.c_str(), &old) == 0) ? (old.st_mode & 07777) : (0666 & ~mask);
    ::fchmod(fd.get(), mode);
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
    if (::fsync(fd.get()) != 0 && errno != EINVAL)
        fail(errno);
    if (::close(fd.release()) != 0)
        fail(errno);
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
    auto fail = [&](int err) {
        ::unlink(tmp_.c_str());
        tmp_.clear();
        RaiseIoError(err);
    };
    // Renaming over the old file would make ext4 start writing the new one
    // to disk (its guard for replace-by-rename); taking the old one away
    // first spares that, at the cost of a moment with no file at all.
    if (::unlink(path_.c_str()) != 0 && errno != ENOENT)
        fail(errno);
    if (::rename(tmp_.c_str(), path_.c_str()) != 0)
        fail(errno);
    tmp_.clear();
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
