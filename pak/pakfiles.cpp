#include "pak/pakfiles.h"

#include "platform/fileio.h"
#include "platform/ioerror.h"
#include "platform/paths.h"

namespace {

// One package at a time: the path given to the last OpenPakFile and its
// directory exactly as the header describes it.
struct PakState {
    std::string path;
    std::shared_ptr<const PakDirectory> directory;
};

PakState& State()
{
    static PakState state;
    return state;
}

// The folder that holds the package, joined with a game path. A package path
// without a folder lies in the current one, and so does its neighbour.
std::string BesideThePackage(const std::string& pakPath, const std::string& gamePath)
{
    std::string dir = ExtractFileDir(pakPath);
    if (dir.empty())
        return DosPath(gamePath);
    if (dir == "/")
        return dir + DosPath(gamePath);
    return dir + "/" + DosPath(gamePath);
}

} // namespace

PakDirectoryCache& PakDirectories()
{
    static PakDirectoryCache cache;
    return cache;
}

std::string DosPath(const std::string& gamePath) { return gamePath; }

bool LooseLookupAllowed(const std::string& gamePath)
{
    if (!gamePath.empty() && gamePath[0] == '/')
        return false;
    std::string::size_type start = 0;
    while (start <= gamePath.size()) {
        auto slash = gamePath.find('/', start);
        auto end = slash == std::string::npos ? gamePath.size() : slash;
        if (gamePath.compare(start, end - start, "..") == 0)
            return false;
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return true;
}

int OpenPakFile(const std::string& pakPath)
{
    PakState& s = State();
    s.path = pakPath;
    // A directory left loaded from an earlier package must never answer for this one.
    s.directory.reset();
    PakFileStamp stamp;
    if (!StampPakFile(pakPath, stamp))
        return kPakNotFound;
    s.directory = PakDirectories().Get(pakPath, stamp);
    return s.directory->HasMagic() ? kPakOk : kPakWrongMagic;
}

int OpenPakFile(const std::string& pakPath, const PakFileStamp& stamp)
{
    PakState& s = State();
    s.path = pakPath;
    s.directory.reset();
    s.directory = PakDirectories().Get(pakPath, stamp);
    return s.directory->HasMagic() ? kPakOk : kPakWrongMagic;
}

bool PakContains(const std::string& gamePath)
{
    const auto& dir = State().directory;
    return dir && dir->Find(gamePath) != PakDirectory::npos;
}

int ExtractPakEntry(const std::string& gamePath, const std::string& destination, std::vector<uint8_t>* written)
{
    const PakState& s = State();
    const size_t k = s.directory ? s.directory->Find(gamePath) : PakDirectory::npos;
    // The whole entry is read and decoded in memory first; the destination is
    // written only once every byte is known, and atomically, so a damaged or
    // short package never leaves a half-written file behind.
    if (k != PakDirectory::npos) {
        WriteTemporaryFile(destination, ReadPakEntry(InputFile(s.path), s.directory->Entry(k)), written);
        return kPakOk;
    }
    // An unlisted name may still lie as a file of its own beside the package.
    if (LooseLookupAllowed(gamePath)) {
        std::string loose = BesideThePackage(s.path, gamePath);
        if (FileExists(loose)) {
            WriteTemporaryFile(destination, ReadFileBytes(loose), written);
            return kPakOk;
        }
    }
    return kPakNotFound;
}

void FreePakDirectory() { State().directory.reset(); }

std::shared_ptr<const PakDirectory> LoadedPakDirectory() { return State().directory; }
