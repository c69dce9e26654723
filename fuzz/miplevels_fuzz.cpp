// The window's mip level reader on arbitrary bytes: every level it gives as
// a picture lies inside the file, where its offset says, and holds exactly
// its own width x height indexes.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "qorwal/miplevels.h"
#include "platform/ioerror.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> file(data, data + size);
    WalLevels levels;
    try {
        levels = ReadWalLevels(file);
    } catch (const QorError&) {
        if (size >= 80)
            std::abort();  // only a short header is refused
        return 0;
    }
    for (const WalLevel& level : levels.levels) {
        if (!level.HasPicture()) {
            if (!level.pixels.empty())
                std::abort();
            continue;
        }
        const uint64_t bytes = uint64_t(level.width) * uint64_t(level.height);
        if (level.width < 2 || level.height < 2 || level.pixels.size() != bytes || level.offset + bytes > size ||
            !std::equal(level.pixels.begin(), level.pixels.end(), file.begin() + level.offset))
            std::abort();
    }
    return 0;
}
