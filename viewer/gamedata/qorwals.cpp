#include "viewer/gamedata/qorwals.h"

#include <new>

#include "platform/bytereader.h"
#include "platform/fileio.h"
#include "platform/ioerror.h"
#include "platform/tempdir.h"
#include "viewer/gamedata/pakfiles.h"
#include "viewer/shell/logmessage.h"
#include "wal/wal.h"

namespace {

inline constexpr int kMaxPakNumber = 256;

std::function<std::string()>& DataDirSource()
{
    static std::function<std::string()> source;
    return source;
}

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

// Packages 1, 2, ... up to the first missing number; a package without the
// "PACK" magic is passed over rather than searched through a directory that
// is not one.
bool SearchPakFiles(const std::string& gamePath)
{
    for (int n = 1; n <= kMaxPakNumber; ++n) {
        std::string pak = PakPath(n);
        if (!FileExists(pak))
            break;
        PakDirectoryGuard guard;
        if (OpenPakFile(pak) != kPakOk)
            continue;
        if (PakContains(gamePath))
            return true;
    }
    return false;
}

} // namespace

void SetDataDirSource(std::function<std::string()> source) { DataDirSource() = std::move(source); }

std::string DataDirectory()
{
    const auto& source = DataDirSource();
    return source ? source() : std::string();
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

int ExtractGameFile(const std::string& gamePath, const std::string& destination)
{
    std::string loose = LoosePath(gamePath);
    if (LooseFileExists(gamePath, loose)) {
        LogMessage("using existing file \"" + loose + "\"");
        // Replaces the destination atomically; a failed copy raises its error.
        CopyFileReplace(loose, destination);
        return 0;
    }

    LogMessage("extracting \"" + gamePath + "\" to \"" + destination + "\"");
    for (int n = 1; n <= kMaxPakNumber; ++n) {
        std::string pak = PakPath(n);
        if (!FileExists(pak))
            break;
        LogMessage("trying " + pak);
        PakDirectoryGuard guard;
        if (OpenPakFile(pak) != kPakOk)
            continue;
        if (ExtractPakEntry(gamePath, destination) == kPakOk)
            return 0;
    }
    LogMessage("not found: " + gamePath);
    return 1;
}

bool ReadWalRgb(const std::string& gamePath, RgbPicture& out)
{
    PrivateTempLock lock;  // another viewer writes the same file name
    const std::string temp = TempFilePath("qortemp.wal");
    if (ExtractGameFile(gamePath, temp) != 0) {
        LogMessage("File not found: " + gamePath);
        return false;
    }
    if (!FileExists(temp)) {
        LogMessage("extracting failed");
        return false;
    }
    out = DecodeWalRgb(ReadFileBytes(temp));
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
    try {
        picture.rgb.resize(static_cast<size_t>(count) * 3);
    } catch (const std::bad_alloc&) {
        RaiseOutOfMemory();
    }
    uint8_t* dst = picture.rgb.data();
    for (uint8_t v : indexes) {
        const uint8_t* rgb = palette.data() + size_t(v) * 3;
        dst[0] = rgb[0];
        dst[1] = rgb[1];
        dst[2] = rgb[2];
        dst += 3;
    }
    picture.width = width;
    picture.height = height;
    return picture;
}
