#include "pak/pakextract.h"

#include <cerrno>
#include <sys/stat.h>

#include "platform/fileio.h"
#include "platform/ioerror.h"

std::string UnsafeEntryNameReason(std::string_view name)
{
    if (name.empty())
        return "the name is empty";
    if (name[0] == '/')
        return "the name is an absolute path";
    if (name.find('\\') != std::string_view::npos)
        return "the name holds a backslash";
    size_t start = 0;
    for (;;) {
        const size_t slash = name.find('/', start);
        const std::string_view part =
            name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (part.empty())
            return "the name has an empty component";
        if (part == "..")
            return "the name has a '..' component";
        if (slash == std::string_view::npos)
            return {};
        start = slash + 1;
    }
}

std::string WriteEntryBelow(const std::string& root, std::string_view name, std::span<const uint8_t> bytes)
{
    std::string path = root;
    size_t start = 0;
    for (;;) {
        const size_t slash = name.find('/', start);
        path += '/';
        path += name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        struct stat st {};
        const bool exists = ::lstat(path.c_str(), &st) == 0;
        if (!exists && errno != ENOENT)
            RaiseIoError(errno);
        if (exists && S_ISLNK(st.st_mode))
            return path + " is a symbolic link";
        if (slash == std::string_view::npos)
            break;
        if (!exists) {
            if (::mkdir(path.c_str(), 0777) != 0)
                RaiseIoError(errno);
        } else if (!S_ISDIR(st.st_mode)) {
            return path + " is not a folder";
        }
        start = slash + 1;
    }
    WriteFileAtomic(path, bytes);
    return {};
}
