#include "fastbmp/pngfile.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <new>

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
    try {
        rows.resize(static_cast<size_t>(picture.height));
        for (size_t y = 0; y < rows.size(); ++y)
            rows[y] = const_cast<png_bytep>(picture.pixels.data() + y * rowBytes);
        for (const auto& entry : picture.palette)
            palette.push_back(png_color{entry[0], entry[1], entry[2]});
        out.reserve(static_cast<size_t>(rowBytes * uint64_t(picture.height) / 2 + 1024));
    } catch (const std::bad_alloc&) {
        RaiseOutOfMemory();
    }
    WriteTarget target{&out, false};
    if (!RunEncoder(picture, rows.data(), palette.data(), static_cast<int>(palette.size()), &target)) {
        if (target.outOfMemory)
            RaiseOutOfMemory();
        throw QorError("Cannot encode PNG picture");
    }
    return out;
}
