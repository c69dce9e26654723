/*
 * Lays out TGA files byte by byte from a description, and makes simple true-colour pictures to put
 * in them. MakeTga writes header, ID, colour map and pixels in that order and checks none of them
 * against each other, so a fixture may state a header that contradicts its data. TrueColorTga
 * fills in a description that the caller can still change before MakeTga writes it.
 */
#include "tests/support/tgawriter.h"

#include <algorithm>

namespace {

// Low byte first: 300 becomes 0x2C, 0x01. Bits above the lower 16 are dropped.
void Put16(std::vector<uint8_t>& out, unsigned v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// Packets of up to 128 pixels: a run where the next pixels repeat, raw otherwise.
void AppendRle(std::vector<uint8_t>& out, const std::vector<uint8_t>& pixels, size_t bpp)
{
    // A pixel size of 0 gives no packets, and bytes left over after the last whole pixel are not
    // written.
    const size_t count = bpp ? pixels.size() / bpp : 0;
    auto same = [&](size_t a, size_t b) {
        return std::equal(pixels.begin() + long(a * bpp), pixels.begin() + long((a + 1) * bpp),
                          pixels.begin() + long(b * bpp));
    };
    size_t i = 0;
    while (i < count) {
        size_t run = 1;
        while (i + run < count && run < 128 && same(i, i + run))
            ++run;
        if (run > 1) {
            // The high bit marks a run and the low seven bits hold its length less one: 5 equal
            // pixels give 0x84 and one pixel.
            out.push_back(static_cast<uint8_t>(0x80 | (run - 1)));
            out.insert(out.end(), pixels.begin() + long(i * bpp), pixels.begin() + long((i + 1) * bpp));
            i += run;
            continue;
        }
        // A raw packet stops before a pixel that equals its successor, to let a run start there. A
        // B C C C becomes 0x01 A B, then 0x82 C.
        size_t raw = 1;
        while (i + raw < count && raw < 128 && !(i + raw + 1 < count && same(i + raw, i + raw + 1)))
            ++raw;
        out.push_back(static_cast<uint8_t>(raw - 1));
        out.insert(out.end(), pixels.begin() + long(i * bpp), pixels.begin() + long((i + raw) * bpp));
        i += raw;
    }
}

} // namespace

std::vector<uint8_t> MakeTga(const TgaLayout& s)
{
    std::vector<uint8_t> out;
    out.push_back(static_cast<uint8_t>(s.id.size()));
    out.push_back(s.colorMap ? 1 : 0);
    out.push_back(s.imageType);
    Put16(out, s.mapFirst);
    Put16(out, s.mapLength);
    // Without a colour map the entry size is written as 0 whatever the layout says, while first
    // entry and length go out as given.
    out.push_back(s.colorMap ? s.mapEntrySize : 0);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, static_cast<unsigned>(s.width));
    Put16(out, static_cast<unsigned>(s.height));
    out.push_back(static_cast<uint8_t>(s.bitsPerPixel));
    out.push_back(s.descriptor);
    out.insert(out.end(), s.id.begin(), s.id.end());
    out.insert(out.end(), s.mapBytes.begin(), s.mapBytes.end());
    // Rounding up gives 2 bytes for a 15-bit pixel.
    if (s.imageType >= 9)
        AppendRle(out, s.pixels, static_cast<size_t>((s.bitsPerPixel + 7) / 8));
    else
        out.insert(out.end(), s.pixels.begin(), s.pixels.end());
    return out;
}

TgaLayout TrueColorTga(int width, int height, int bitsPerPixel, bool topFirst, const TgaColorFn& color)
{
    TgaLayout s;
    s.width = width;
    s.height = height;
    s.bitsPerPixel = bitsPerPixel;
    s.descriptor = topFirst ? 0x20 : 0;
    for (int row = 0; row < height; ++row) {
        // Bottom-first files start with the lowest row: of 4 rows, row 0 holds y = 3.
        const int y = topFirst ? row : height - 1 - row;
        for (int x = 0; x < width; ++x) {
            // Low byte first turns 0xAARRGGBB into the file's order blue, green, red, alpha.
            const uint32_t c = color(x, y);
            s.pixels.push_back(static_cast<uint8_t>(c));
            s.pixels.push_back(static_cast<uint8_t>(c >> 8));
            s.pixels.push_back(static_cast<uint8_t>(c >> 16));
            if (bitsPerPixel == 32)
                s.pixels.push_back(static_cast<uint8_t>(c >> 24));
        }
    }
    return s;
}

uint32_t QuadrantColor(int x, int y, int width, int height)
{
    // With an odd size the middle belongs to the right or bottom half: of 5 columns, 2 to 4 are
    // right.
    const bool right = x >= width / 2;
    const bool bottom = y >= height / 2;
    if (!bottom)
        return right ? 0xFF00FF00u : 0xFFFF0000u;
    return right ? 0xFFFFFFFFu : 0xFF0000FFu;
}
