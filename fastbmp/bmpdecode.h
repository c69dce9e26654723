// Reading uncompressed BMP files: the part shared by TFast256 and TFastBMP.
//
// ReadBmpHeaders reads the file and info headers and checks every size
// against the file before anything is allocated; then the pixels are
// decoded either to palette indexes and the colour table (1, 4 and 8 bits)
// or to 24-bit rows (any depth), top row first. A file that cannot be read
// raises a QorError.
//
// The two pictures have always read some files differently (which headers
// they take, which error a bad file gives, how much of the colour table
// they copy, how a narrow colour channel is widened). BmpReadRules names
// each of these points, and each caller states its own.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "fastbmp/fast256.h"

struct BmpReadRules {
    // Also read the 12-byte header of the oldest files (16-bit sides,
    // 3-byte colour-table entries); otherwise it is "Unsupported BMP format".
    bool coreHeader = false;
    // Detailed checks, in this order: the compression (run-length, JPEG and
    // PNG are "Compressed BMP files are not supported", unknown kinds
    // "Unsupported BMP format", bit fields on a depth other than 16 or 32
    // "Damaged BMP file"), the depth, the sides ("Damaged BMP file"), pixel
    // data starting inside the headers ("Damaged BMP file"); the bit-field
    // masks are read last.
    // Plain checks otherwise: the masks of a bit-field file and the whole
    // info header must be in the file before anything else is looked at;
    // then the depth, then every compression but bit fields on 16 or 32 bits
    // is "Compressed BMP files are not supported", impossible sides are
    // "Unsupported BMP format", and the pixel data may start anywhere.
    bool detailedChecks = false;
    // The last row's padding must be in the file too.
    bool paddedLastRow = false;
    // The colour table holds at most 2^bits entries (colours used, all of
    // them when 0) and, when the pixel data starts after the table, only the
    // entries that fit before it. Otherwise it holds the colours-used number
    // of entries (2^bits when 0), at most 256, read whole wherever the pixel
    // data starts.
    bool tableBeforePixels = false;
    // A colour channel narrower than 8 bits is widened by repeating its
    // bits, so a full channel reads 255; otherwise it is shifted up (a full
    // 5-bit channel reads 248), as the toolkit's own decoder does.
    bool repeatChannelBits = false;
};

struct BmpFileHeader {
    uint16_t type = 0;
    uint32_t size = 0;
    uint32_t offBits = 0;
};

struct BmpInfoHeader {
    uint32_t size = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint16_t planes = 0;
    uint16_t bitCount = 0;
    uint32_t compression = 0;
    uint32_t sizeImage = 0;
    int32_t xPelsPerMeter = 0;
    int32_t yPelsPerMeter = 0;
    uint32_t clrUsed = 0;
    uint32_t clrImportant = 0;
};

// A file whose headers passed every check, and where its rows are.
struct BmpImage {
    std::span<const uint8_t> file;
    BmpReadRules rules;
    BmpFileHeader fileHeader;
    BmpInfoHeader info;
    std::array<uint32_t, 3> masks{};  // red, green, blue of a 16- or 32-bit picture
    int32_t width = 0;
    int32_t height = 0;               // always positive
    bool topDown = false;             // rows stored top row first
    uint64_t rowSize = 0;             // bytes per stored row, padded to 4

    bool Indexed() const { return info.bitCount <= 8; }
    // The first `bytes` bytes of the stored row that holds picture row y (0 = top).
    std::span<const uint8_t> Row(int32_t y, uint64_t bytes) const;
};

BmpImage ReadBmpHeaders(std::span<const uint8_t> file, const BmpReadRules& rules);

// The colour table of a picture of 1, 4 or 8 bits; entries of the core
// header get a zero fourth byte.
std::vector<BgrQuad> ReadBmpColourTable(const BmpImage& image);

// The palette indexes of a picture of 1, 4 or 8 bits, width x height, top row first.
std::vector<uint8_t> DecodeBmpIndexes(const BmpImage& image);

// Any picture as blue-green-red bytes, width x height x 3, top row first.
// Indexes that the colour table does not hold are black.
std::vector<uint8_t> DecodeBmpBgr(const BmpImage& image);
