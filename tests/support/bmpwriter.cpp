/*
 * Builds a BMP file in memory from a BmpLayout. Offsets and row size are computed first, because
 * the file header states the total size and pixel offset before any of those bytes exist. Headers,
 * masks, colour table and gap follow in file order, then the packed rows. MakeBmp24 is a shortcut
 * that fills a layout and calls MakeBmp.
 */
#include "tests/support/bmpwriter.h"

#include <cstdlib>

namespace {

void Put(std::vector<uint8_t>& out, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

} // namespace

std::vector<uint8_t> MakeBmp(const BmpLayout& s)
{
    // With a 40-byte header, three masks add 12 bytes, so the table starts at 14 + 40 + 12 = 66. A
    // longer header already counts them in infoSize.
    const bool masksAfterHeader = !s.masks.empty() && s.infoSize == 40;
    const uint64_t tableStart = 14 + uint64_t(s.infoSize) + (masksAfterHeader ? 4 * s.masks.size() : 0);
    const uint64_t offset = tableStart + 4 * s.table.size() + s.gap;
    const int32_t w = s.width;
    const int32_t h = std::abs(s.height);
    // Rows are padded to whole 4-byte units: 3 pixels of 24 bits give (72 + 31) / 32 * 4 = 12
    // bytes.
    const uint64_t rowSize = (uint64_t(w) * s.bitCount + 31) / 32 * 4;

    std::vector<uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    Put(out, offset + rowSize * uint64_t(h), 4);
    Put(out, 0, 4);
    Put(out, offset, 4);

    Put(out, s.infoSize, 4);
    Put(out, uint32_t(s.width), 4);
    Put(out, uint32_t(s.height), 4);
    Put(out, 1, 2);
    Put(out, s.bitCount, 2);
    Put(out, s.compression, 4);
    Put(out, 0, 4);
    Put(out, 0, 8);
    Put(out, s.colorsUsed, 4);
    Put(out, 0, 4);
    for (uint32_t m : s.masks)
        Put(out, m, 4);
    out.resize(tableStart, 0);
    for (uint32_t e : s.table)
        Put(out, e, 4);
    out.resize(offset, 0);

    std::vector<std::vector<uint8_t>> rows;
    for (int32_t y = 0; y < h; ++y) {
        std::vector<uint8_t> row(rowSize, 0);
        for (int32_t x = 0; x < w; ++x) {
            const size_t i = size_t(y) * size_t(w) + size_t(x);
            // A short pixel list is allowed; missing pixels become 0.
            const uint32_t v = i < s.pixels.size() ? s.pixels[i] : 0;
            const size_t ux = size_t(x);
            switch (s.bitCount) {
            // The leftmost pixel takes the highest bits of its byte.
            case 1: row[ux / 8] |= uint8_t((v & 1) << (7 - ux % 8)); break;
            case 4: row[ux / 2] |= uint8_t((v & 15) << (ux % 2 ? 0 : 4)); break;
            case 8: row[ux] = uint8_t(v); break;
            case 16: row[2 * ux] = uint8_t(v); row[2 * ux + 1] = uint8_t(v >> 8); break;
            case 24: row[3 * ux] = uint8_t(v); row[3 * ux + 1] = uint8_t(v >> 8); row[3 * ux + 2] = uint8_t(v >> 16); break;
            case 32: for (int b = 0; b < 4; ++b) row[4 * ux + size_t(b)] = uint8_t(v >> (8 * b)); break;
            default: break;
            }
        }
        rows.push_back(std::move(row));
    }
    // Bottom row first unless the height says top first.
    for (int32_t k = 0; k < h; ++k) {
        const auto& row = rows[size_t(s.height < 0 ? k : h - 1 - k)];
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

std::vector<uint8_t> MakeBmp24(int32_t width, int32_t height, const std::vector<uint32_t>& rgb)
{
    BmpLayout s;
    s.width = width;
    s.height = height;
    s.bitCount = 24;
    s.pixels = rgb;
    return MakeBmp(s);
}
