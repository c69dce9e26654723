// PNG reading and writing of TFast256, and the choice between BMP and PNG.
//
// A PNG is taken as the BMP of the same pixels would be: a paletted one
// keeps its indexes and sets the palette entries that its palette lists
// (as an 8-bit BMP's colour table does); any other kind is reduced to a
// palette from its 8-bit red-green-blue pixels, as a 24-bit BMP is.
#include <algorithm>
#include <new>
#include <utility>

#include "fastbmp/colorcube.h"
#include "fastbmp/fast256.h"
#include "fastbmp/pngfile.h"
#include "platform/fileio.h"
#include "platform/ioerror.h"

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

DecodedPicture DecodePicture(std::span<const uint8_t> file)
{
    return IsPng(file) ? DecodePngPicture(file) : DecodeBmpPicture(file);
}

void TFast256::LoadPicture(const std::string& fileName)
{
    LoadPictureBytes(ReadFileBytes(fileName));
}

void TFast256::LoadPictureBytes(std::span<const uint8_t> file)
{
    Assign(DecodePicture(file));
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
