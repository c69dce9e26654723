// Both WAL readers on arbitrary bytes; what the converter's reader accepts
// is written again and must read back the same.
#include <cstdlib>

#include "qorwal/walfile.h"
#include "platform/ioerror.h"
#include "meshscope/gamedata/qorwals.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> file(data, data + size);

    TFast256 picture;
    picture.SetSize(2, 2);
    try {
        ReadWalBytes(file, picture);
        if (picture.Pixels.size() != size_t(picture.Width) * size_t(picture.Height))
            std::abort();
        if (picture.Width >= 2 && picture.Height >= 2) {
            TFast256 again;
            ReadWalBytes(WalBytes("fuzz.wal", picture), again);
            if (again.Pixels != picture.Pixels)
                std::abort();
        }
    } catch (const QorError&) {
        if (picture.Width != 2 || picture.Height != 2 || picture.Pixels.size() != 4)
            std::abort();  // a failed read keeps the picture
    }

    try {
        RgbPicture rgb = DecodeWalRgb(file);
        if (rgb.rgb.size() != size_t(rgb.width) * size_t(rgb.height) * 3)
            std::abort();
    } catch (const QorError&) {
    }
    return 0;
}
