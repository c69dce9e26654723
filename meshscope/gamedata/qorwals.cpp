#include "meshscope/gamedata/qorwals.h"

#include <bit>
#include <cstring>
#include <new>

#include "pak/pakfiles.h"
#include "platform/bytereader.h"
#include "platform/fileio.h"
#include "platform/ioerror.h"
#include "platform/seam.h"
#include "platform/tempdir.h"
#include "platform/logmessage.h"
#include "wal/wal.h"

namespace {

inline constexpr int kMaxPakNumber = 256;

// A value whose bytes in memory are those of v from its lowest up.
inline uint32_t LittleEndian(uint32_t v)
{
    if constexpr (std::endian::native == std::endian::big)
        return __builtin_bswap32(v);
    return v;
}

Seam<std::string()> dataDirSource;

// Releases the loaded package directory however the step in between ends.
struct PakDirectoryGuard {
    PakDirectoryGuard() = default;
    PakDirectoryGuard(const PakDirectoryGuard&) = delete;
    PakDirectoryGuard& operator=(const PakDirectoryGuard&) = delete;
    ~PakDirectoryGuard() { FreePakDirectory(); }
};

// The loose file of a game path, when one may be looked up and exists.
bool LooseFileExists(const std::string& gamePath, const std::string& loosePath)
{
    return LooseLookupAllowed(gamePath) && FileExists(loosePath);
}

// Opens packages 1, 2, ... up to the first missing number, until `found`
// holds for the one open; a package without the "PACK" magic is passed over
// rather than searched through a directory that is not one. With `logTrying`
// each package is named in the message log before it is opened; `where`,
// when given, receives the path of the package where `found` held.
bool SearchPakFiles(const std::function<bool()>& found, bool logTrying, std::string* where = nullptr)
{
    ForgetOtherDataDirectories();
    for (int n = 1; n <= kMaxPakNumber; ++n) {
        std::string pak = PakPath(n);
        PakFileStamp stamp;
        if (!StampPakFile(pak, stamp))
            break;
        if (logTrying)
            LogMessage("trying " + pak);
        PakDirectoryGuard guard;
        if (OpenPakFile(pak, stamp) != kPakOk)
            continue;
        if (found()) {
            if (where)
                *where = pak;
            return true;
        }
    }
    return false;
}

bool SearchPakFiles(const std::string& gamePath)
{
    return SearchPakFiles([&] { return PakContains(gamePath); }, false);
}

} // namespace

void SetDataDirSource(std::function<std::string()> source) { dataDirSource.Set(std::move(source)); }

void ForgetOtherDataDirectories()
{
    static std::string lastDataDir;
    std::string dir = DataDirectory();
    if (dir != lastDataDir) {
        PakDirectories().Clear();
        lastDataDir = std::move(dir);
    }
}

std::string DataDirectory()
{
    return dataDirSource.Run([] { return std::string(); });
}

std::string LoosePath(const std::string& gamePath) { return DataDirectory() + "/" + DosPath(gamePath); }

std::string PakPath(int number) { return DataDirectory() + "/pak" + std::to_string(number) + ".pak"; }

bool InPakFiles(const std::string& gamePath) { return SearchPakFiles(gamePath); }

bool GameFileExists(const std::string& gamePath)
{
    if (LooseFileExists(gamePath, LoosePath(gamePath)))
        return true;
    return SearchPakFiles(gamePath);
}

std::string GameFileSource(const std::string& gamePath)
{
    std::string loose = LoosePath(gamePath);
    if (LooseFileExists(gamePath, loose))
        return loose;
    std::string package;
    SearchPakFiles([&] { return PakContains(gamePath); }, false, &package);
    return package;
}

int ExtractGameFile(const std::string& gamePath, const std::string& destination, std::vector<uint8_t>* written)
{
    std::string loose = LoosePath(gamePath);
    if (LooseFileExists(gamePath, loose)) {
        LogMessage("using existing file \"" + loose + "\"");
        // Replaces the destination atomically; a failed copy raises its error.
        WriteTemporaryFile(destination, ReadFileBytes(loose), written);
        return 0;
    }

    LogMessage("extracting \"" + gamePath + "\" to \"" + destination + "\"");
    if (SearchPakFiles([&] { return ExtractPakEntry(gamePath, destination, written) == kPakOk; }, true))
        return 0;
    LogMessage("not found: " + gamePath);
    return 1;
}

bool ReadWalRgb(const std::string& gamePath, RgbPicture& out)
{
    PrivateTempLock lock;  // another viewer writes the same file name
    const std::string temp = TempFilePath("qortemp.wal");
    std::vector<uint8_t> bytes;
    if (ExtractGameFile(gamePath, temp, &bytes) != 0) {
        LogMessage("File not found: " + gamePath);
        return false;
    }
    if (!FileExists(temp)) {
        LogMessage("extracting failed");
        return false;
    }
    // The file holds these bytes (the folder's lock is held): they are
    // decoded as they are rather than read back.
    out = DecodeWalRgb(bytes);
    return true;
}

RgbPicture DecodeWalRgb(const std::vector<uint8_t>& file)
{
    ByteReader r(file);
    r.Seek(kWalWidthOffset);
    const int32_t width = r.I32();
    const int32_t height = r.I32();
    r.Seek(kWalPaletteOffset);
    auto palette = r.Bytes(kWalPaletteSize);

    // This reader always finds level 0 at 892, whatever the header says.
    r.Seek(kWalDataOffset);
    if (width <= 0 || height <= 0)
        RaiseReadBeyondEnd();
    const uint64_t count = uint64_t(width) * uint64_t(height);
    auto indexes = r.Bytes(count);  // checked against the file before anything is allocated

    RgbPicture picture;
    picture.rgb = AllocateOrRaise(count * 3);
    // Each texel is stored as 4 bytes of which the next texel overwrites the
    // last: one store instead of three. The last texel takes its 3 alone.
    uint32_t colours[256];
    for (size_t i = 0; i < 256; ++i)
        colours[i] = uint32_t(palette[i * 3]) | uint32_t(palette[i * 3 + 1]) << 8 | uint32_t(palette[i * 3 + 2]) << 16;
    uint8_t* dst = picture.rgb.data();
    const size_t last = indexes.size() - 1;
    for (size_t k = 0; k < last; ++k, dst += 3) {
        const uint32_t le = LittleEndian(colours[indexes[k]]);
        std::memcpy(dst, &le, 4);
    }
    std::memcpy(dst, palette.data() + size_t(indexes[last]) * 3, 3);
    picture.width = width;
    picture.height = height;
    return picture;
}
