// The viewer's TGA pictures: the shared decoder under the texture loaders'
// size rule, and the lookup of a name as a user's file or a game file.
#include <algorithm>
#include <optional>
#include <string>

#include "fastbmp/tgafile.h"
#include "platform/fileio.h"
#include "platform/ioerror.h"
#include "platform/tempdir.h"
#include "meshscope/gamedata/qorwals.h"
#include "meshscope/gamedata/textures.h"

namespace {

// The largest file a picture we accept can need: header, the longest ID
// field, the longest colour map (65535 entries of 4 bytes) and 512 x 512
// pixels of 4 bytes, each behind its own run-length packet byte.
constexpr uint64_t kLargestUsefulTga = kTgaHeaderSize + 255 + 65535ull * 4 + 512ull * 512 * 5;

} // namespace

bool IsPowerOfTwo(int value)
{
    return value >= 2 && value <= 512 && (value & (value - 1)) == 0;
}

bool DecodeTextureTga(const std::vector<uint8_t>& file, TgaPicture& out)
{
    try {
        // The sides first: a picture the textures never take is not decoded.
        const TgaHeader h = ReadTgaHeader(file);
        if (!IsPowerOfTwo(h.width) || !IsPowerOfTwo(h.height))
            return false;
        out = DecodeTga(file);
        return true;
    } catch (const QorError& e) {
        // Running out of memory ends the command, as any failed allocation does.
        if (std::string(e.what()) == kOutOfMemory)
            throw;
        return false;
    }
}

bool LoadTGA(const std::string& name, TgaPicture& out)
{
    // Only a name the user chose (an absolute path) is read from the file
    // system as it stands; a name from a model or a sky is a game path and is
    // never looked up relative to the current directory.
    std::string path;
    std::optional<PrivateTempLock> lock;  // another viewer writes the same file name
    if (!name.empty() && name[0] == '/' && FileExists(name)) {
        path = name;
    } else {
        lock.emplace();
        path = TempFilePath("qortemp.tga");
        if (ExtractGameFile(name, path) != 0)
            return false;
    }
    const uint64_t size = FileSizeOf(path);
    // Whatever follows the largest picture we accept is never needed.
    const std::vector<uint8_t> file = ReadFileRange(path, 0, std::min(size, kLargestUsefulTga));
    return DecodeTextureTga(file, out);
}
