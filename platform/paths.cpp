/*
 * Splits and rebuilds file names by string search alone, without asking the file system; both
 * extension functions take the place of the dot from ExtStart.
 */
#include "platform/paths.h"

namespace {

// Index of the extension's dot, or npos. In "a.b/c" the last dot lies before the last slash, so
// there is none; a bare ".wal" is all extension.
std::string::size_type ExtStart(const std::string& name)
{
    auto dot = name.find_last_of('.');
    if (dot == std::string::npos)
        return std::string::npos;
    auto slash = name.find_last_of('/');
    if (slash != std::string::npos && slash > dot)
        return std::string::npos;
    return dot;
}

} // namespace

std::string ExtractFileExt(const std::string& name)
{
    auto at = ExtStart(name);
    return at == std::string::npos ? std::string() : name.substr(at);
}

std::string ChangeFileExt(const std::string& name, const std::string& ext)
{
    auto at = ExtStart(name);
    return (at == std::string::npos ? name : name.substr(0, at)) + ext;
}

std::string ExtractFileName(const std::string& path)
{
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ExtractFilePath(const std::string& path)
{
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ExtractFileDir(const std::string& path)
{
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return std::string();
    // "/x" gives "/", since cutting before its only slash would leave nothing.
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string LowerAscii(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}
