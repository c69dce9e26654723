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

void SampleLevel(const TFast256& src, int32_t w, int32_t h, std::vector<uint8_t>& out)
{
    if (w <= 0 || h <= 0 || src.Width <= 0 || src.Height <= 0) {
        out.clear();
        return;
    }
    out.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    if (w == src.Width && h == src.Height) {
        std::copy_n(src.Pixels.begin(), out.size(), out.begin());
        return;
    }
    // Nearest neighbour in 16.16 fixed point. The steps are 64-bit so that a
    // side of 32768 or more cannot overflow into a column outside the picture;
    // below that the result is the same as with 32-bit steps.
    const uint64_t stepX = (uint64_t(src.Width) << 16) / uint64_t(w);
    const uint64_t stepY = (uint64_t(src.Height) << 16) / uint64_t(h);
    std::vector<uint32_t> columns(static_cast<size_t>(w));
    for (int32_t x = 0; x < w; ++x)
        columns[size_t(x)] = static_cast<uint32_t>((uint64_t(x) * stepX) >> 16);
    uint8_t* dst = out.data();
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* row = src.Row(static_cast<int32_t>((uint64_t(y) * stepY) >> 16));
        for (int32_t x = 0; x < w; ++x)
            *dst++ = row[columns[size_t(x)]];
    }
}
