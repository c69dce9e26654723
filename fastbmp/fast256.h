// TFast256: an 8-bit palettised picture (rows top first, 256-entry palette of
// blue, green, red, reserved), with BMP and PNG reading and writing.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct BgrQuad {
    uint8_t b = 0, g = 0, r = 0, reserved = 0;
};

// A picture file as it meets the picture it is loaded into: its size, its
// palette indexes, and the palette entries it sets, entry 0 on (the colour
// table of an indexed file, the colours that a true-colour one is reduced
// to). The entries past those keep what they held before the load, so a
// load depends on the picture before it only through them.
struct DecodedPicture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;        // width x height, rows top first
    std::vector<BgrQuad> paletteHead;   // 0 to 256 entries
};

// The decoders of LoadBmpBytes and LoadPictureBytes; each raises a QorError
// for a file it cannot read.
DecodedPicture DecodeBmpPicture(std::span<const uint8_t> file);
DecodedPicture DecodePngPicture(std::span<const uint8_t> file);
// A JPEG or TGA picture reduced as a 24-bit BMP of the same pixels is
// (alpha dropped).
DecodedPicture DecodeJpegPicture(std::span<const uint8_t> file);
DecodedPicture DecodeTgaPicture(std::span<const uint8_t> file);
// A BMP, PNG, JPEG or TGA, told apart as PictureFormatOf (anypicture.h)
// tells them: by content, the name helping only where the content does not.
DecodedPicture DecodePicture(std::span<const uint8_t> file, std::string_view name = {});

class TFast256 {
public:
    int32_t Width = 0;
    int32_t Height = 0;
    std::array<BgrQuad, 256> Palette{};

    // New size; pixels are undefined afterwards, the palette stays.
    // 0 x 0 (or any side <= 0) makes the picture empty.
    void SetSize(int32_t width, int32_t height);
    bool Empty() const { return Pixels.empty(); }

    uint8_t* Row(int32_t y) { return Pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(Width); }
    const uint8_t* Row(int32_t y) const { return Pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(Width); }

    // Replaces size, pixels and the decoded entries of the palette.
    void Assign(DecodedPicture&& picture) noexcept;

    // Replaces size, pixels and palette by a BMP file's picture. A file that
    // is not a BMP we can read raises a QorError and leaves the picture as it was.
    void LoadBmp(const std::string& fileName);
    // The same on the bytes of a file (fuzzed).
    void LoadBmpBytes(const std::vector<uint8_t>& file);
    // The same for a BMP, PNG, JPEG or TGA file (DecodePicture).
    void LoadPicture(const std::string& fileName);
    void LoadPictureBytes(std::span<const uint8_t> file, std::string_view name = {});
    // Writes the 8-bit BMP layout (atomic).
    void SaveBmp(const std::string& fileName) const;
    std::vector<uint8_t> BmpBytes() const;
    // Writes an 8-bit paletted PNG of all 256 palette entries (atomic).
    void SavePng(const std::string& fileName) const;
    std::vector<uint8_t> PngBytes() const;

    std::vector<uint8_t> Pixels;  // Width x Height, rows top first
};

