// The PNG import on arbitrary bytes (files that start with the PNG
// signature; anything else is the BMP reader's, fuzzed by bmp_fuzz). A file
// may fail with a QorError; one that loads must give a picture whose pixels
// fill its size and whose palette changed only in the entries that the
// file set. In this build libpng ignores chunk and
// zlib checksums, so that mutated files reach the decoding itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "fastbmp/fast256.h"
#include "fastbmp/pngfile.h"
#include "fuzz/fuzzsupport.h"
#include "platform/ioerror.h"

namespace {

// Palette entries from `first` on, compared at once.
bool SameEntriesFrom(const TFast256& a, const TFast256& b, size_t first)
{
    return std::memcmp(a.Palette.data() + first, b.Palette.data() + first, sizeof(BgrQuad) * (256 - first)) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> file(data, size);
    if (!IsPng(file))
        return 0;
    // LoadPictureBytes is this decoding and then Assign, which cannot fail:
    // a file that fails here leaves the picture as it was.
    DecodedPicture decoded;
    try {
        decoded = DecodePngPicture(file);
    } catch (const QorError&) {
        return 0;
    }
    if (decoded.width <= 0 || decoded.height <= 0 || decoded.paletteHead.size() > 256 ||
        decoded.pixels.size() != size_t(decoded.width) * size_t(decoded.height))
        std::abort();
    const size_t filled = decoded.paletteHead.size();
    TFast256 picture = MarkedPicture();
    picture.Assign(std::move(decoded));
    if (!SameEntriesFrom(picture, MarkedPicture(), filled))
        std::abort();
    return 0;
}
