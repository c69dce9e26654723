// The BMP reader on arbitrary bytes: indexed and true-colour files alike.
// A file that loads must write and read back to the same picture; a file
// that fails must leave the picture exactly as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fastbmp/fast256.h"
#include "fuzz/fuzzsupport.h"
#include "platform/ioerror.h"

namespace {

bool Same(const TFast256& a, const TFast256& b)
{
    if (a.Width != b.Width || a.Height != b.Height || a.Pixels != b.Pixels)
        return false;
    for (size_t i = 0; i < 256; ++i)
        if (a.Palette[i].b != b.Palette[i].b || a.Palette[i].g != b.Palette[i].g || a.Palette[i].r != b.Palette[i].r ||
            a.Palette[i].reserved != b.Palette[i].reserved)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> file(data, data + size);
    TFast256 picture = MarkedPicture();
    try {
        picture.LoadBmpBytes(file);
    } catch (const QorError&) {
        if (!Same(picture, MarkedPicture()))
            std::abort();
        return 0;
    }
    if (picture.Width <= 0 || picture.Height <= 0 ||
        picture.Pixels.size() != size_t(picture.Width) * size_t(picture.Height))
        std::abort();
    TFast256 again = MarkedPicture();
    again.LoadBmpBytes(picture.BmpBytes());
    if (!Same(again, picture))
        std::abort();
    return 0;
}
