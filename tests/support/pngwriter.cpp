/*
 * Builds PNG files in memory from a described picture, and takes such files apart into chunks and
 * joins them again. MakePng packs the samples into rows, turns palette and transparency into
 * libpng's types and hands raw pointers to Write, so the vectors behind them must live until Write
 * returns. SplitPng drops signature and checksums and JoinPng makes both anew, so a chunk can be
 * edited between the two calls.
 */
#include "tests/support/pngwriter.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <stdexcept>

namespace {

// libpng hands over the file in pieces; the io pointer is the vector that Write registered, and
// each piece goes to its end.
void Append(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Without a flush function libpng would use its own, which takes the io pointer for a FILE*.
void NoFlush(png_structp) {}

// Samples per pixel. The default covers RGBA and also any unknown type.
int Channels(int colorType)
{
    switch (colorType) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_PALETTE:
        return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return 2;
    case PNG_COLOR_TYPE_RGB:
        return 3;
    default:
        return 4;
    }
}

// The packed rows of the file: samples below 8 bits share bytes (leftmost
// in the high bits), 16-bit ones are big-endian.
std::vector<std::vector<uint8_t>> PackRows(const PngLayout& s)
{
    const size_t perRow = size_t(s.width) * size_t(Channels(s.colorType));
    // The exact count keeps the index into samples below within bounds.
    if (s.samples.size() != perRow * size_t(s.height))
        throw std::invalid_argument("PngLayout: samples do not fill the picture");
    std::vector<std::vector<uint8_t>> rows(size_t(s.height));
    for (size_t y = 0; y < rows.size(); ++y) {
        std::vector<uint8_t>& row = rows[y];
        // Rounded up to whole bytes: five 2-bit samples are 10 bits and take 2 bytes. The zero
        // fill matters because small samples are or-ed in.
        row.assign((perRow * size_t(s.bitDepth) + 7) / 8, 0);
        for (size_t i = 0; i < perRow; ++i) {
            const uint16_t v = s.samples[y * perRow + i];
            if (s.bitDepth == 16) {
                row[2 * i] = uint8_t(v >> 8);
                row[2 * i + 1] = uint8_t(v);
            } else if (s.bitDepth == 8) {
                row[i] = uint8_t(v);
            } else {
                const size_t bit = i * size_t(s.bitDepth);
                // At depth 2, sample 1 starts at bit 2 and shifts by 8 - 2 - 2 = 4, so value 3
                // becomes 0x30. A value too large for the depth would spill into its left
                // neighbour.
                row[bit / 8] |= uint8_t(v << (8 - s.bitDepth - int(bit % 8)));
            }
        }
    }
    return rows;
}

// False when libpng reports an error. It does so by longjmp, which runs no destructors, so the
// vectors belong to the caller and only plain pointers are used here.
bool Write(const PngLayout& s, png_bytep* rows, png_colorp palette, png_bytep alpha, std::vector<uint8_t>* out)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, Append, NoFlush);
    png_set_check_for_invalid_index(png, 0);  // tests write indexes past a short palette
    png_set_IHDR(png, info, png_uint_32(s.width), png_uint_32(s.height), s.bitDepth, s.colorType,
                 s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!s.palette.empty())
        png_set_PLTE(png, info, palette, int(s.palette.size()));
    // libpng writes the alpha array for palette pictures and the colour for grey and RGB, so both
    // are passed. RGB needs three entries.
    if (!s.trns.empty()) {
        png_color_16 colour{};
        if (s.colorType == PNG_COLOR_TYPE_GRAY) {
            colour.gray = s.trns[0];
        } else if (s.colorType == PNG_COLOR_TYPE_RGB) {
            colour.red = s.trns[0];
            colour.green = s.trns[1];
            colour.blue = s.trns[2];
        }
        png_set_tRNS(png, info, alpha, int(s.trns.size()), &colour);
    }
    png_write_info(png, info);
    // Takes whole rows for interlaced pictures too and makes the passes itself.
    png_write_image(png, rows);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

void PutBe32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(v >> shift));
}

} // namespace

std::vector<uint8_t> MakePng(const PngLayout& s)
{
    std::vector<std::vector<uint8_t>> packed = PackRows(s);
    std::vector<png_bytep> rows;
    for (auto& row : packed)
        rows.push_back(row.data());
    std::vector<png_color> palette;
    for (const auto& e : s.palette)
        palette.push_back(png_color{e[0], e[1], e[2]});
    // The cut to 8 bits matters only to palette pictures; Write takes a grey or RGB colour from
    // s.trns itself.
    std::vector<uint8_t> alpha(s.trns.begin(), s.trns.end());
    std::vector<uint8_t> out;
    if (!Write(s, rows.data(), palette.data(), alpha.data(), &out))
        throw std::invalid_argument("PngLayout: libpng refused the picture");
    return out;
}

std::vector<PngChunk> SplitPng(const std::vector<uint8_t>& file)
{
    std::vector<PngChunk> chunks;
    size_t at = 8;
    // 12 bytes are length, type and checksum, the size of a chunk without data. The 8 signature
    // bytes are skipped unchecked.
    while (at + 12 <= file.size()) {
        const uint32_t length = Be32(&file[at]);
        // A length that runs past the end stops the split; the chunks before it are still
        // returned.
        if (at + 12 + length > file.size())
            break;
        PngChunk chunk;
        chunk.type.assign(reinterpret_cast<const char*>(&file[at + 4]), 4);
        chunk.data.assign(file.begin() + long(at + 8), file.begin() + long(at + 8 + length));
        chunks.push_back(std::move(chunk));
        at += 12 + length;
    }
    return chunks;
}

std::vector<uint8_t> JoinPng(const std::vector<PngChunk>& chunks)
{
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    for (const PngChunk& chunk : chunks) {
        PutBe32(out, uint32_t(chunk.data.size()));
        // The checksum covers type and data but not the length, so it starts here.
        const size_t typeAt = out.size();
        out.insert(out.end(), chunk.type.begin(), chunk.type.end());
        out.insert(out.end(), chunk.data.begin(), chunk.data.end());
        PutBe32(out, uint32_t(crc32(0, &out[typeAt], uInt(out.size() - typeAt))));
    }
    return out;
}
