#include "platform/tempdir.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ioerror.h"

std::string PrivateTempDir()
{
    std::string dir;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime) {
        dir = std::string(runtime) + "/meshscope";
    } else {
        std::error_code ec;
        std::string tmp = std::filesystem::temp_directory_path(ec).string();
        if (ec || tmp.empty())
            tmp = "/tmp";
        dir = tmp + "/meshscope-" + std::to_string(::getuid());
    }
    // Every lookup asks for the folder: one that is already there as it
    // should be costs a single lstat.
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) {
        if (errno != ENOENT || (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST))
            RaiseIoError(errno);
        if (::lstat(dir.c_str(), &st) != 0)
            RaiseIoError(errno);
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        RaiseIoError(EACCES);
    if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0)
        RaiseIoError(errno);
    return dir;
}

std::string TempFilePath(const std::string& name) { return PrivateTempDir() + "/" + name; }

namespace {

// The process's one hold on the folder lock: the threads of a process take
// turns through the mutex, the processes through flock on the folder.
struct FolderLockState {
    std::recursive_mutex mutex;
    int depth = 0;
    int fd = -1;
};

FolderLockState& LockState()
{
    static FolderLockState state;
    return state;
}

} // namespace

PrivateTempLock::PrivateTempLock()
{
    FolderLockState& s = LockState();
    std::unique_lock<std::recursive_mutex> hold(s.mutex);
    if (s.depth == 0) {
        const int fd = ::open(PrivateTempDir().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            RaiseIoError(errno);
        while (::flock(fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                const int err = errno;
                ::close(fd);
                RaiseIoError(err);
            }
        }
        s.fd = fd;
    }
    ++s.depth;
    hold.release();  // the mutex stays locked until the destructor
}

PrivateTempLock::~PrivateTempLock()
{
    FolderLockState& s = LockState();
    if (--s.depth == 0) {
        // Closing the last descriptor of the open folder releases the lock.
        ::close(s.fd);
        s.fd = -1;
    }
    s.mutex.unlock();
}
