#include "fastbmp/fast256.h"

#include <algorithm>

#include "platform/ioerror.h"

void TFast256::SetSize(int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0) {
        Width = Height = 0;
        Pixels.clear();
        return;
    }
    uint64_t n = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    // The new pixels are made before anything changes, so a size that cannot
    // be allocated leaves the picture as it was.
    Pixels = AllocateOrRaise(n);
    Width = width;
    Height = height;
}

void TFast256::Assign(DecodedPicture&& picture) noexcept
{
    std::copy(picture.paletteHead.begin(), picture.paletteHead.begin() + std::min<ptrdiff_t>(std::ssize(picture.paletteHead), 256),
              Palette.begin());
    Pixels = std::move(picture.pixels);
    Width = Pixels.empty() ? 0 : picture.width;
    Height = Pixels.empty() ? 0 : picture.height;
}
