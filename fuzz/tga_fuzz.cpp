// DecodeTga on arbitrary bytes: it answers true or false and never reads or
// writes outside its buffers.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "meshscope/gamedata/textures.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> file(data, data + size);
    TgaPicture pic;
    if (DecodeTga(file, pic)) {
        // What a loader relies on: the buffer holds every pixel it promises.
        const size_t need = size_t(pic.width) * size_t(pic.height) * size_t(pic.bitsPerPixel / 8);
        if (pic.pixels.size() != need || (pic.bitsPerPixel != 24 && pic.bitsPerPixel != 32))
            __builtin_trap();
    }
    return 0;
}
