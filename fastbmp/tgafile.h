// TGA pictures: the game's sky and skin pictures, and the pictures that
// models and artists bring. Plain byte work, no GL: the viewer's textures,
// the model import and the converter share this decoder.
//
// Read: image types 1 (colour-mapped), 2 (true colour) and 3 (grey) and
// their run-length-encoded forms 9, 10 and 11; true colour of 24 or 32 bits,
// 8-bit indexes into a colour map of 24- or 32-bit entries, 8-bit grey
// (expanded to 24 bits). An image ID field is skipped, a colour map on a
// true-colour or grey picture too; rows stored right to left are mirrored.
// Any side from 1 to 65535 is read; which sizes a caller takes is its own
// rule (the viewer's textures take 2 to 512).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

struct TgaHeader {
    uint8_t idLength = 0;
    uint8_t colorMapType = 0;
    uint8_t imageType = 0;
    uint16_t colorMapFirst = 0;
    uint16_t colorMapLength = 0;
    uint8_t colorMapEntrySize = 0;
    uint16_t xOrigin = 0;
    uint16_t yOrigin = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t bitsPerPixel = 0;
    uint8_t descriptor = 0;
};

inline constexpr uint64_t kTgaHeaderSize = 18;

// A decoded TGA: rows bottom first unless the file said top first,
// blue-green-red(-alpha) as the file stores them; bitsPerPixel 24 or 32.
// Colour-mapped and grey pictures are already expanded; columns always run
// left to right.
struct TgaPicture {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    bool topFirst = false;  // rows stored top row first (the origin bit)
    std::vector<uint8_t> pixels;
};

// The 18-byte header. Raises "Read beyond end of file" for a shorter file.
TgaHeader ReadTgaHeader(std::span<const uint8_t> file);

// True when the first 18 bytes are a header of a picture: a known image
// type, a colour map where the type needs one and of entries the decoder
// can skip, a depth of 8, 15, 16, 24 or 32 bits, sides above 0. TGA files
// carry no signature; this tells them from other files well enough to pick
// the decoder, and every file that DecodeTga reads passes it.
bool LooksLikeTga(std::span<const uint8_t> file);

// Decodes a whole TGA file. Raises a QorError that says why a file cannot
// be read: "Read beyond end of file" when it ends before its pixels do,
// "Unsupported TGA format (...)" for a type or depth not read above,
// "Damaged TGA file (...)" for impossible values, "Picture too large (...)"
// past kMostTgaPixels.
TgaPicture DecodeTga(std::span<const uint8_t> file);

// The most pixels a TGA may hold for DecodeTga: 8192 x 8192.
inline constexpr uint64_t kMostTgaPixels = uint64_t(8192) * 8192;

// The picture top row first, whichever way the file stores its rows; red,
// green, blue (and alpha) where the file has blue first. Writes height x
// width x bitsPerPixel / 8 bytes to `out`.
void TgaToTopFirstRgb(const TgaPicture& tga, uint8_t* out);
