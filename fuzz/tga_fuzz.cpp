// The TGA decoder on arbitrary bytes: it gives a picture or a QorError and
// never reads or writes outside its buffers. A picture it gives holds every
// pixel it promises, and its file passes LooksLikeTga (which picks the
// decoder for a file without a name).
#include <cstddef>
#include <cstdint>
#include <span>

#include "fastbmp/tgafile.h"
#include "platform/ioerror.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> file(data, size);
    const bool looksLike = LooksLikeTga(file);
    TgaPicture pic;
    try {
        pic = DecodeTga(file);
    } catch (const QorError&) {
        return 0;
    }
    const size_t need = size_t(pic.width) * size_t(pic.height) * size_t(pic.bitsPerPixel / 8);
    if (!looksLike || pic.width <= 0 || pic.height <= 0 || pic.pixels.size() != need ||
        (pic.bitsPerPixel != 24 && pic.bitsPerPixel != 32))
        __builtin_trap();
    return 0;
}
