#include "fastbmp/pngfile.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "platform/ioerror.h"

namespace {

struct WriteTarget {
    std::vector<uint8_t>* out;
    bool outOfMemory;
};

void AppendBytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* target = static_cast<WriteTarget*>(png_get_io_ptr(png));
    try {
        target->out->insert(target->out->end(), data, data + length);
    } catch (const std::bad_alloc&) {
        target->outOfMemory = true;
        png_error(png, "out of memory");
    }
}

void NoFlush(png_structp) {}

int BytesPerPixel(PngColor color)
{
    switch (color) {
    case PngColor::Rgb:
        return 3;
    case PngColor::Rgba:
        return 4;
    case PngColor::Indexed:
        return 1;
    }
    return 0;
}

int PngColorType(PngColor color)
{
    switch (color) {
    case PngColor::Rgb:
        return PNG_COLOR_TYPE_RGB;
    case PngColor::Rgba:
        return PNG_COLOR_TYPE_RGB_ALPHA;
    case PngColor::Indexed:
        return PNG_COLOR_TYPE_PALETTE;
    }
    return PNG_COLOR_TYPE_RGB;
}

// libpng reports errors by longjmp, so everything that needs a destructor
// lives in the caller; this function holds plain values only. Returns false
// when libpng gave up.
bool RunEncoder(const PngPicture& picture, png_bytep* rows, png_colorp palette, int paletteSize, WriteTarget* target)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, target, AppendBytes, NoFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height), 8,
                 PngColorType(picture.color), PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (picture.color == PngColor::Indexed)
        png_set_PLTE(png, info, palette, paletteSize);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

std::vector<uint8_t> EncodePng(const PngPicture& picture)
{
    const int bpp = BytesPerPixel(picture.color);
    if (picture.width <= 0 || picture.height <= 0 || picture.width > 0x7FFFFFFF / 4)
        throw QorError("Cannot write a picture of no pixels");
    const uint64_t rowBytes = uint64_t(picture.width) * uint64_t(bpp);
    if (uint64_t(picture.pixels.size()) < rowBytes * uint64_t(picture.height))
        throw QorError("Picture pixels do not fill its size");
    if (picture.color == PngColor::Indexed && (picture.palette.empty() || picture.palette.size() > 256))
        throw QorError("A paletted picture needs 1 to 256 palette entries");

    std::vector<uint8_t> out;
    std::vector<png_bytep> rows;
    std::vector<png_color> palette;
    RaiseOutOfMemoryFrom([&] {
        rows.resize(static_cast<size_t>(picture.height));
        for (size_t y = 0; y < rows.size(); ++y)
            rows[y] = const_cast<png_bytep>(picture.pixels.data() + y * rowBytes);
        for (const auto& entry : picture.palette)
            palette.push_back(png_color{entry[0], entry[1], entry[2]});
        out.reserve(static_cast<size_t>(rowBytes * uint64_t(picture.height) / 2 + 1024));
    });
    WriteTarget target{&out, false};
    if (!RunEncoder(picture, rows.data(), palette.data(), static_cast<int>(palette.size()), &target)) {
        if (target.outOfMemory)
            RaiseOutOfMemory();
        throw QorError("Cannot encode PNG picture");
    }
    return out;
}

namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// Deflate turns one input bit into at most 258 output bytes through a
// length code and a distance code of one bit each, so no stream can inflate
// to more than 1032 times its own size.
constexpr uint64_t kMaxInflateRatio = 1032;
// The most room that a decode takes before its rows arrive.
constexpr uint64_t kMostReserved = uint64_t(256) << 20;

// What the decoder reads from and what it tells the caller; plain values
// only, as it is used across longjmp.
struct ReadSource {
    const uint8_t* data;
    size_t size;
    size_t at;
    bool beyondEnd;
    char reason[160];
};

// Where the pixels go: a vector of the caller's, grown only through
// GrowPixels, which never lets an exception into libpng's frames.
struct PixelTarget {
    std::vector<uint8_t>* pixels;
    bool outOfMemory;
};

struct DecodedHeader {
    uint32_t width;
    uint32_t height;
    bool indexed;
    int paletteSize;
    png_color palette[256];
};

bool GrowPixels(PixelTarget* target, uint64_t bytes) noexcept
{
    try {
        if (bytes > target->pixels->max_size())
            throw std::bad_alloc();
        target->pixels->resize(static_cast<size_t>(bytes));
        return true;
    } catch (...) {
        target->outOfMemory = true;
        return false;
    }
}

void ReadFromMemory(png_structp png, png_bytep out, png_size_t length)
{
    auto* src = static_cast<ReadSource*>(png_get_io_ptr(png));
    if (length > src->size - src->at) {
        src->beyondEnd = true;
        png_error(png, "file ends early");
    }
    std::memcpy(out, src->data + src->at, length);
    src->at += length;
}

void KeepReason(png_structp png, png_const_charp message)
{
    auto* src = static_cast<ReadSource*>(png_get_error_ptr(png));
    std::snprintf(src->reason, sizeof src->reason, "%s", message ? message : "");
    png_longjmp(png, 1);
}

// Warnings are about ancillary chunks, which we do not use.
void IgnoreWarning(png_structp, png_const_charp) {}

// As RunEncoder: plain values only, since libpng leaves by longjmp. Returns
// false when libpng gave up (the reason is in `src`) or memory ran out.
bool RunDecoder(ReadSource* src, PixelTarget* target, DecodedHeader* header)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, src, KeepReason, IgnoreWarning);
    if (!png) {
        target->outOfMemory = true;
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        target->outOfMemory = true;
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, src, ReadFromMemory);
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    // Mutated files rarely keep their checksums; without this the fuzzer
    // would hardly get past the first chunk.
    png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
    // Indexes past the end of the palette are kept, as a BMP keeps them.
    png_set_check_for_invalid_index(png, 0);
    // Only the picture is wanted: ancillary chunks (text, colour profiles,
    // gamma) are skipped unread rather than decompressed.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);

    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
    // Sides that the file's data cannot possibly fill are refused before
    // anything is allocated for them (libpng's row buffers included).
    const uint64_t fileBits = uint64_t(width) * png_get_channels(png, info) * uint64_t(bitDepth);
    if (fileBits * height / 8 > kMaxInflateRatio * src->size + 4096)
        png_error(png, "Not enough image data");

    header->width = width;
    header->height = height;
    header->indexed = colorType == PNG_COLOR_TYPE_PALETTE;
    header->paletteSize = 0;
    if (header->indexed) {
        png_colorp palette = nullptr;
        int count = 0;
        if (png_get_PLTE(png, info, &palette, &count) == PNG_INFO_PLTE && count > 0) {
            header->paletteSize = count > 256 ? 256 : count;
            std::memcpy(header->palette, palette, sizeof(png_color) * size_t(header->paletteSize));
        }
        if (bitDepth < 8)
            png_set_packing(png);
    } else {
        if (bitDepth == 16)
            png_set_strip_16(png);  // the top 8 bits, not a rounded value
        if (!(colorType & PNG_COLOR_MASK_COLOR)) {
            if (bitDepth < 8)
                png_set_expand_gray_1_2_4_to_8(png);
            png_set_gray_to_rgb(png);
        }
        if (colorType & PNG_COLOR_MASK_ALPHA)
            png_set_strip_alpha(png);
    }
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);

    const uint64_t rowBytes = png_get_rowbytes(png, info);
    if (rowBytes != uint64_t(width) * (header->indexed ? 1 : 3))
        png_error(png, "unexpected row layout");
    if (passes == 1) {
        // Row by row, so that memory is used only as far as the data goes;
        // the room for the whole picture is taken at once (the size was
        // checked against the file's length above, and pages not written
        // are not used), so that the rows never move.
        try {
            target->pixels->reserve(static_cast<size_t>(std::min<uint64_t>(uint64_t(height) * rowBytes, kMostReserved)));
        } catch (...) {
            // not fatal: the rows are then added as they come
        }
        for (png_uint_32 y = 0; y < height; ++y) {
            if (!GrowPixels(target, (uint64_t(y) + 1) * rowBytes))
                png_error(png, "out of memory");
            png_read_row(png, target->pixels->data() + uint64_t(y) * rowBytes, nullptr);
        }
    } else {
        // Every pass writes across the whole picture, so it is allocated at
        // once.
        if (!GrowPixels(target, uint64_t(height) * rowBytes))
            png_error(png, "out of memory");
        for (int pass = 0; pass < passes; ++pass)
            for (png_uint_32 y = 0; y < height; ++y)
                png_read_row(png, target->pixels->data() + uint64_t(y) * rowBytes, nullptr);
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

} // namespace

bool IsPng(std::span<const uint8_t> file)
{
    return file.size() >= sizeof kPngSignature && std::memcmp(file.data(), kPngSignature, sizeof kPngSignature) == 0;
}

PngPicture DecodePng(std::span<const uint8_t> file)
{
    if (!IsPng(file))
        throw QorError("Not a PNG file");
    ReadSource src{file.data(), file.size(), 0, false, {}};
    PngPicture picture;
    PixelTarget target{&picture.pixels, false};
    DecodedHeader header{};
    if (!RunDecoder(&src, &target, &header)) {
        if (target.outOfMemory)
            RaiseOutOfMemory();
        if (src.beyondEnd)
            RaiseReadBeyondEnd();
        throw QorError(std::string("Damaged PNG file (") + src.reason + ")");
    }
    picture.width = static_cast<int32_t>(header.width);
    picture.height = static_cast<int32_t>(header.height);
    picture.color = header.indexed ? PngColor::Indexed : PngColor::Rgb;
    RaiseOutOfMemoryFrom([&] {
        for (int i = 0; i < header.paletteSize; ++i)
            picture.palette.push_back({header.palette[i].red, header.palette[i].green, header.palette[i].blue});
    });
    return picture;
}
