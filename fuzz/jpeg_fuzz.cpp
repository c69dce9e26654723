// The JPEG decoder on arbitrary bytes (libjpeg-turbo under our error,
// warning, scan and memory limits): it gives a picture or a QorError, never
// reads or writes outside its buffers and never prints; a picture it gives
// holds every pixel it promises.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fastbmp/jpegfile.h"
#include "platform/ioerror.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    JpegPicture pic;
    try {
        pic = DecodeJpeg(std::span<const uint8_t>(data, size));
    } catch (const QorError&) {
        return 0;
    }
    if (pic.width <= 0 || pic.height <= 0 || uint64_t(pic.width) * uint64_t(pic.height) > kMostJpegPixels ||
        pic.rgb.size() != size_t(pic.width) * size_t(pic.height) * 3)
        __builtin_trap();
    return 0;
}
