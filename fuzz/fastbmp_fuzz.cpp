// TFastBMP::LoadFromBytes on arbitrary bytes: a picture whose rows hold every
// pixel, or a QorError with the picture unchanged.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fastbmp/fastbmp.h"
#include "platform/ioerror.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> file(data, data + size);
    TFastBMP bmp;
    try {
        bmp.LoadFromBytes(file);
    } catch (const QorError&) {
        if (bmp.Width != 0 || bmp.Height != 0 || !bmp.Bits.empty())
            __builtin_trap();
        return 0;
    }
    if (bmp.Width <= 0 || bmp.Height <= 0 || bmp.Bits.size() != size_t(bmp.Width) * size_t(bmp.Height) * 3)
        __builtin_trap();
    return 0;
}
