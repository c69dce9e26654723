#include "platform/tempdir.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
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
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        RaiseIoError(errno);
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0)
        RaiseIoError(errno);
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        RaiseIoError(EACCES);
    if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0)
        RaiseIoError(errno);
    return dir;
}

std::string TempFilePath(const std::string& name) { return PrivateTempDir() + "/" + name; }
