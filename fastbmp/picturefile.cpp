// PNG reading and writing of TFast256, and the choice between BMP, PNG,
// JPEG and TGA.
//
// A PNG is taken as the BMP of the same pixels would be: a paletted one
// keeps its indexes and sets the palette entries that its palette lists
// (as an 8-bit BMP's colour table does); any other kind is reduced to a
// palette from its 8-bit red-green-blue pixels, as a 24-bit BMP is. JPEG
// and TGA pictures are reduced the same way, a colour-mapped TGA included
// (its colours come through exactly when it uses at most 256).
#include <algorithm>
#include <new>
#include <string>
#include <utility>

#include "fastbmp/anypicture.h"
#include "fastbmp/colorcube.h"
#include "fastbmp/fast256.h"
#include "fastbmp/jpegfile.h"
#include "fastbmp/pngfile.h"
#include "fastbmp/tgafile.h"
#include "platform/fileio.h"
#include "platform/ioerror.h"
#include "platform/paths.h"

DecodedPicture DecodePngPicture(std::span<const uint8_t> file)
{
    PngPicture png = DecodePng(file);
    DecodedPicture decoded;
    decoded.width = png.width;
    decoded.height = png.height;
    RaiseOutOfMemoryFrom([&] {
        if (png.color == PngColor::Indexed) {
            for (const auto& entry : png.palette)
                decoded.paletteHead.push_back(BgrQuad{entry[2], entry[1], entry[0], 0});
            decoded.pixels = std::move(png.pixels);
        } else {
            // The reduction reads blue, green, red, as a BMP stores them.
            for (size_t i = 0; i + 2 < png.pixels.size(); i += 3)
                std::swap(png.pixels[i], png.pixels[i + 2]);
            std::array<BgrQuad, 256> palette{};
            const int filled = ReduceToPalette(png.pixels, palette, decoded.pixels);
            decoded.paletteHead.assign(palette.begin(), palette.begin() + filled);
        }
    });
    return decoded;
}

namespace {

// True-colour pixels, blue-green-red, reduced to a palette as a 24-bit BMP's are.
DecodedPicture ReducedPicture(int32_t width, int32_t height, const std::vector<uint8_t>& bgr)
{
    DecodedPicture decoded;
    decoded.width = width;
    decoded.height = height;
    RaiseOutOfMemoryFrom([&] {
        std::array<BgrQuad, 256> palette{};
        const int filled = ReduceToPalette(bgr, palette, decoded.pixels);
        decoded.paletteHead.assign(palette.begin(), palette.begin() + filled);
    });
    return decoded;
}

// A TGA's pixels top row first, 3 bytes each, alpha dropped: in the file's
// blue-green-red order, or swapped to red-green-blue.
std::vector<uint8_t> TgaThreeBytes(const TgaPicture& tga, bool rgbOrder)
{
    std::vector<uint8_t> out = AllocateOrRaise<uint8_t>(uint64_t(tga.width) * uint64_t(tga.height) * 3);
    const size_t bytes = static_cast<size_t>(tga.bitsPerPixel / 8);
    const size_t first = rgbOrder ? 2 : 0;
    for (int y = 0; y < tga.height; ++y) {
        const int stored = tga.topFirst ? y : tga.height - 1 - y;
        const uint8_t* src = tga.pixels.data() + size_t(stored) * size_t(tga.width) * bytes;
        uint8_t* dst = out.data() + size_t(y) * size_t(tga.width) * 3;
        for (int x = 0; x < tga.width; ++x, src += bytes, dst += 3) {
            dst[0] = src[first];
            dst[1] = src[1];
            dst[2] = src[2 - first];
        }
    }
    return out;
}

std::string LowerExtension(std::string_view name)
{
    return LowerAscii(ExtractFileExt(std::string(name)));
}

} // namespace

DecodedPicture DecodeJpegPicture(std::span<const uint8_t> file)
{
    JpegPicture jpeg = DecodeJpeg(file);
    for (size_t i = 0; i + 2 < jpeg.rgb.size(); i += 3)
        std::swap(jpeg.rgb[i], jpeg.rgb[i + 2]);
    return ReducedPicture(jpeg.width, jpeg.height, jpeg.rgb);
}

DecodedPicture DecodeTgaPicture(std::span<const uint8_t> file)
{
    const TgaPicture tga = DecodeTga(file);
    return ReducedPicture(tga.width, tga.height, TgaThreeBytes(tga, false));
}

PictureFormat PictureFormatOf(std::span<const uint8_t> file, std::string_view name)
{
    if (IsPng(file))
        return PictureFormat::Png;
    if (IsJpeg(file))
        return PictureFormat::Jpeg;
    if (file.size() >= 2 && file[0] == 'B' && file[1] == 'M')
        return PictureFormat::Bmp;
    const std::string ext = LowerExtension(name);
    if (ext == ".tga" || LooksLikeTga(file))
        return PictureFormat::Tga;
    if (ext == ".png")
        return PictureFormat::Png;
    if (ext == ".jpg" || ext == ".jpeg" || ext == ".jpe")
        return PictureFormat::Jpeg;
    return PictureFormat::Bmp;
}

DecodedPicture DecodePicture(std::span<const uint8_t> file, std::string_view name)
{
    switch (PictureFormatOf(file, name)) {
    case PictureFormat::Png:
        return DecodePngPicture(file);
    case PictureFormat::Jpeg:
        return DecodeJpegPicture(file);
    case PictureFormat::Tga:
        return DecodeTgaPicture(file);
    case PictureFormat::Bmp:
        break;
    }
    return DecodeBmpPicture(file);
}

RgbImage DecodeRgbPicture(std::span<const uint8_t> file, std::string_view name)
{
    RgbImage image;
    switch (PictureFormatOf(file, name)) {
    case PictureFormat::Jpeg: {
        JpegPicture jpeg = DecodeJpeg(file);
        image.width = jpeg.width;
        image.height = jpeg.height;
        image.rgb = std::move(jpeg.rgb);
        return image;
    }
    case PictureFormat::Tga: {
        const TgaPicture tga = DecodeTga(file);
        image.width = tga.width;
        image.height = tga.height;
        image.rgb = TgaThreeBytes(tga, true);
        return image;
    }
    case PictureFormat::Png:
    case PictureFormat::Bmp:
        break;
    }
    // A paletted reading with its palette looked up: what the converter shows
    // of a fresh picture, whose entries past the file's are black.
    const DecodedPicture decoded = DecodePicture(file, name);
    image.width = decoded.width;
    image.height = decoded.height;
    image.rgb = AllocateOrRaise<uint8_t>(uint64_t(decoded.pixels.size()) * 3);
    for (size_t i = 0; i < decoded.pixels.size(); ++i) {
        const uint8_t index = decoded.pixels[i];
        if (index < decoded.paletteHead.size()) {
            const BgrQuad& c = decoded.paletteHead[index];
            image.rgb[i * 3] = c.r;
            image.rgb[i * 3 + 1] = c.g;
            image.rgb[i * 3 + 2] = c.b;
        }
    }
    return image;
}

void TFast256::LoadPicture(const std::string& fileName)
{
    LoadPictureBytes(ReadFileBytes(fileName), fileName);
}

void TFast256::LoadPictureBytes(std::span<const uint8_t> file, std::string_view name)
{
    Assign(DecodePicture(file, name));
}

std::vector<uint8_t> TFast256::PngBytes() const
{
    PngPicture png;
    png.width = Empty() ? 0 : Width;
    png.height = Empty() ? 0 : Height;
    png.color = PngColor::Indexed;
    RaiseOutOfMemoryFrom([&] {
        png.pixels = Pixels;
        png.palette.reserve(Palette.size());
        for (const BgrQuad& entry : Palette)
            png.palette.push_back({entry.r, entry.g, entry.b});
    });
    return EncodePng(png);
}

void TFast256::SavePng(const std::string& fileName) const
{
    WriteFileAtomic(fileName, PngBytes());
}
