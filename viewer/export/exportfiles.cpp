#include "viewer/export/exportfiles.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ioerror.h"
#include "platform/paths.h"

namespace {

std::function<int(const std::string&)>& MoveFault()
{
    static std::function<int(const std::string&)> fault;
    return fault;
}

// A temporary file beside its target, removed unless it was moved away.
struct Staged {
    std::string target;
    std::string temp;
    bool existed = false;  // the target was there before the export
    bool moved = false;    // the new file is in place
    bool swapped = false;  // the old file now lives at `temp`
};

void RemoveTemps(const std::vector<Staged>& staged)
{
    for (const auto& s : staged)
        if (!s.temp.empty())
            ::unlink(s.temp.c_str());
}

bool WriteAll(int fd, const std::vector<uint8_t>& bytes)
{
    const uint8_t* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t put = ::write(fd, p, left);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += put;
        left -= static_cast<size_t>(put);
    }
    return true;
}

// Writes one file's temporary copy; returns 0 or the errno of the failure
// (the temporary file is then already removed).
int StageFile(const ExportFile& file, Staged& staged)
{
    struct stat old {};
    staged.existed = ::stat(file.path.c_str(), &old) == 0;
    if (staged.existed && S_ISDIR(old.st_mode))
        return EISDIR;
    // A file without any write bit is refused, as the rename would otherwise
    // replace it; this holds for root as well.
    if (staged.existed && (old.st_mode & 0222) == 0)
        return EACCES;

    std::string temp = file.path + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return errno;
    staged.temp = temp;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const mode_t mode = staged.existed ? (old.st_mode & 0777) : (0666 & ~mask);
    int err = 0;
    if (::fchmod(fd, mode) != 0)
        err = errno;
    for (const auto& part : file.parts)
        if (!err && !WriteAll(fd, part))
            err = errno;
    if (!err && ::fsync(fd) != 0 && errno != EINVAL)
        err = errno;
    if (::close(fd) != 0 && !err)
        err = errno;
    if (err) {
        ::unlink(temp.c_str());
        staged.temp.clear();
    }
    return err;
}

// Puts the new file in place. Over an existing file the two are exchanged,
// so that the old content stays at hand until every file has been placed.
int MoveIntoPlace(Staged& s)
{
    if (MoveFault()) {
        if (int err = MoveFault()(s.target))
            return err;
    }
    if (s.existed) {
        if (::renameat2(AT_FDCWD, s.temp.c_str(), AT_FDCWD, s.target.c_str(), RENAME_EXCHANGE) == 0) {
            s.moved = s.swapped = true;
            return 0;
        }
        // A file system without exchange: a plain rename, which cannot be undone.
        if (errno != EINVAL && errno != ENOSYS && errno != ENOENT)
            return errno;
    }
    if (::rename(s.temp.c_str(), s.target.c_str()) != 0)
        return errno;
    s.moved = true;
    s.temp.clear();
    return 0;
}

// Undoes the moves already made, newest first: an exchanged file gets its
// old content back, a new one goes back to its temporary name.
void UndoMoves(std::vector<Staged>& staged)
{
    for (auto it = staged.rbegin(); it != staged.rend(); ++it) {
        if (!it->moved)
            continue;
        if (it->swapped) {
            ::renameat2(AT_FDCWD, it->temp.c_str(), AT_FDCWD, it->target.c_str(), RENAME_EXCHANGE);
        } else if (!it->existed) {
            ::unlink(it->target.c_str());
        }
    }
}

void SyncFolder(const std::string& path)
{
    const std::string dir = ExtractFileDir(path);
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

uint64_t ExportFile::Size() const
{
    uint64_t n = 0;
    for (const auto& p : parts)
        n += p.size();
    return n;
}

void SetExportMoveFaultForTesting(std::function<int(const std::string& target)> fault)
{
    MoveFault() = std::move(fault);
}

void WriteExportFiles(const std::vector<ExportFile>& files)
{
    std::vector<Staged> staged(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        staged[i].target = files[i].path;
        if (int err = StageFile(files[i], staged[i])) {
            RemoveTemps(staged);
            RaiseIoError(err);
        }
    }
    for (auto& s : staged) {
        if (int err = MoveIntoPlace(s)) {
            UndoMoves(staged);
            RemoveTemps(staged);
            RaiseIoError(err);
        }
    }
    // What is left at the temporary names is the old content of replaced files.
    RemoveTemps(staged);
    for (const auto& s : staged)
        SyncFolder(s.target);
}
