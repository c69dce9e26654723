// TFastBMP: any uncompressed BMP read into 24-bit rows, top row first.
//
// Read: 1, 4 and 8 bits per pixel through the colour table; 16 and 32 bits as
// 5-5-5 / 8-8-8-x or through the bit masks of a BI_BITFIELDS file; 24 bits as
// they are. Rows stored bottom-up (positive height) or top-down (negative).
// Info headers of 12 bytes (the old core layout) and of 40 bytes or more.
// Everything is checked against the file's length before it is read or
// allocated; a file we cannot read raises a QorError and the picture keeps
// what it had.
#include "fastbmp/fastbmp.h"

#include "fastbmp/bmpdecode.h"
#include "platform/fileio.h"

namespace {

constexpr BmpReadRules kReadRules{
    .coreHeader = true,
    .detailedChecks = false,
    .paddedLastRow = true,
    .tableBeforePixels = true,   // indexes the table lacks are black
    .repeatChannelBits = true,   // a full channel reads 255
};

} // namespace

void TFastBMP::LoadFromBytes(const std::vector<uint8_t>& file)
{
    const BmpImage image = ReadBmpHeaders(file, kReadRules);
    std::vector<uint8_t> bits = DecodeBmpBgr(image);
    Width = image.width;
    Height = image.height;
    Bits = std::move(bits);
}

void TFastBMP::LoadFromFile(const std::string& fileName)
{
    LoadFromBytes(ReadFileBytes(fileName));
}
