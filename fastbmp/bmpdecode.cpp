/*
 * Decodes uncompressed BMP files held in memory. ReadBmpHeaders comes first: it parses and checks
 * the headers, settles the row size, row order and channel masks, and returns a BmpImage that
 * still points into the caller's bytes, which must outlive it. The decoders rely on that result:
 * they take rows from BmpImage::Row without checking sizes again, and turn them into indexes or
 * blue-green-red bytes. The BmpReadRules kept in the image steer both the checks and the later
 * reading of the colour table and narrow channels.
 */
#include "fastbmp/bmpdecode.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <new>
#include <stdexcept>

#include "platform/bytereader.h"
#include "platform/ioerror.h"

namespace {

constexpr uint32_t kFileHeaderSize = 14;
// Info header sizes include the 4-byte size field itself: here 4 + 4 x 2 = 12.
constexpr uint32_t kCoreHeaderSize = 12;
constexpr uint32_t kInfoHeaderSize = 40;

enum Compression : uint32_t {
    kBiRgb = 0,
    kBiRle8 = 1,
    kBiRle4 = 2,
    kBiBitfields = 3,
    kBiJpeg = 4,
    kBiPng = 5,
    kBiAlphaBitfields = 6,
};

const char* const kNotBmp = "Not a BMP file";
const char* const kCompressed = "Compressed BMP files are not supported";
const char* const kUnsupported = "Unsupported BMP format";
const char* const kDamaged = "Damaged BMP file";

[[noreturn]] void Fail(const char* text) { throw QorError(text); }

// Both kinds are read alike: three colour masks, with no use made of an alpha mask.
bool HasBitFields(const BmpInfoHeader& ih)
{
    return ih.compression == kBiBitfields || ih.compression == kBiAlphaBitfields;
}

// DecodeBmpBgr treats every depth it does not name as 32 bits, so a depth added here needs its own
// case there.
bool KnownDepth(uint16_t bitCount)
{
    switch (bitCount) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
        return true;
    default:
        return false;
    }
}

BmpFileHeader ReadFileHeader(ByteReader& r)
{
    // Without this test a file of 0 or 1 bytes would reach the reader's own handling instead of
    // getting the "Not a BMP file" error.
    if (r.Size() < 2)
        Fail(kNotBmp);
    BmpFileHeader h;
    h.type = r.U16();
    if (h.type != 0x4D42)  // "BM"
        Fail(kNotBmp);
    h.size = r.U32();
    r.Skip(4);  // reserved
    h.offBits = r.U32();
    return h;
}

BmpInfoHeader ReadInfoHeader(ByteReader& r, const BmpReadRules& rules)
{
    BmpInfoHeader h;
    h.size = r.U32();
    if (h.size == kCoreHeaderSize && rules.coreHeader) {
        h.width = r.U16();
        h.height = r.U16();
        h.planes = r.U16();
        h.bitCount = r.U16();
        // The fields not read keep their zeros, so this header counts as uncompressed with a full
        // colour table.
        return h;
    }
    // A 12-byte header also ends here when the rules do not allow it. Of a longer header only the
    // first 40 bytes are read, which leaves the reader at the masks.
    if (h.size < kInfoHeaderSize)
        Fail(kUnsupported);
    h.width = r.I32();
    h.height = r.I32();
    h.planes = r.U16();
    h.bitCount = r.U16();
    h.compression = r.U32();
    h.sizeImage = r.U32();
    h.xPelsPerMeter = r.I32();
    h.yPelsPerMeter = r.I32();
    h.clrUsed = r.U32();
    h.clrImportant = r.U32();
    return h;
}

// Red, green and blue masks directly after the first 40 bytes of the info
// header: inside the longer headers, after the short one.
std::array<uint32_t, 3> ReadMasks(ByteReader& r)
{
    std::array<uint32_t, 3> masks{};
    for (auto& m : masks)
        m = r.U32();
    return masks;
}

void CheckFormatDetailed(const BmpInfoHeader& ih)
{
    switch (ih.compression) {
    case kBiRgb:
        break;
    case kBiBitfields:
    case kBiAlphaBitfields:
        if (ih.bitCount != 16 && ih.bitCount != 32)
            Fail(kDamaged);
        break;
    case kBiRle8:
    case kBiRle4:
    case kBiJpeg:
    case kBiPng:
        Fail(kCompressed);
    default:
        Fail(kUnsupported);
    }
    // Bit fields have already been held to 16 or 32 bits, so this can only fail for kBiRgb.
    if (!KnownDepth(ih.bitCount))
        Fail(kUnsupported);
}

void CheckFormatPlain(const BmpInfoHeader& ih)
{
    if (!KnownDepth(ih.bitCount))
        Fail(kUnsupported);
    if (ih.compression != kBiRgb && !(HasBitFields(ih) && (ih.bitCount == 16 || ih.bitCount == 32)))
        Fail(kCompressed);
}

// The palette indexes of one stored row of 1, 4 or 8 bits, leftmost pixel in
// the high bits.
void UnpackIndexes(std::span<const uint8_t> src, int bpp, size_t width, uint8_t* dst)
{
    if (bpp == 8) {
        std::copy(src.begin(), src.begin() + static_cast<ptrdiff_t>(width), dst);
        return;
    }
    const size_t perByte = static_cast<size_t>(8 / bpp);
    const unsigned mask = (1u << bpp) - 1;
    for (size_t x = 0; x < width; ++x) {
        // The shift falls as x moves right. At 4 bits, bytes 0x12 0x34 with width 3 use shifts 4,
        // 0 and 4 and give 1, 2, 3; the last 4 bits are left unread.
        const int shift = 8 - bpp * (static_cast<int>(x % perByte) + 1);
        dst[x] = static_cast<uint8_t>((src[x / perByte] >> shift) & mask);
    }
}

// One channel of a bit-field pixel, widened or narrowed to 8 bits. A field
// wider than 8 bits keeps its top 8 bits.
class Channel {
public:
    Channel(uint32_t mask, bool repeatBits) : mask_(mask), repeat_(repeatBits)
    {
        // An absent channel keeps bits_ at 0 and so reads 0 for every pixel; countr_zero would
        // give 32 here, too large a shift for a 32-bit mask.
        if (mask == 0)
            return;
        shift_ = std::countr_zero(mask);
        // The two counts agree for a mask without gaps: 0xF800 gives shift 11 and 5 bits either
        // way.
        bits_ = repeatBits ? std::popcount(mask >> shift_) : std::bit_width(mask >> shift_);
    }

    uint8_t operator()(uint32_t pixel) const
    {
        if (bits_ == 0)
            return 0;
        const uint32_t v = (pixel & mask_) >> shift_;
        if (bits_ >= 8)
            return static_cast<uint8_t>(v >> (bits_ - 8));
        if (!repeat_)
            return static_cast<uint8_t>(v << (8 - bits_));
        uint32_t out = 0;
        // Whole copies are appended until at least 8 bits are filled, then the surplus low bits
        // are shifted out. For 5 bits and v = 16, two copies make 528 in 10 bits, and 528 >> 2 =
        // 132.
        for (int filled = 0; filled < 8; filled += bits_)
            out = (out << bits_) | v;
        return static_cast<uint8_t>(out >> (((8 + bits_ - 1) / bits_) * bits_ - 8));
    }

private:
    uint32_t mask_;
    bool repeat_;
    int shift_ = 0;
    int bits_ = 0;
};

} // namespace

std::span<const uint8_t> BmpImage::Row(int32_t y, uint64_t bytes) const
{
    // In a bottom-up file of height 3, picture row 0 is stored row 2. y must lie in 0 to height -
    // 1, and bytes must not exceed the used part of a row, since the last one may lack its
    // padding.
    const uint64_t stored = topDown ? static_cast<uint64_t>(y) : static_cast<uint64_t>(height - 1 - y);
    return file.subspan(static_cast<size_t>(fileHeader.offBits + stored * rowSize), static_cast<size_t>(bytes));
}

BmpImage ReadBmpHeaders(std::span<const uint8_t> file, const BmpReadRules& rules)
{
    BmpImage img;
    img.file = file;
    img.rules = rules;
    ByteReader r(file);
    img.fileHeader = ReadFileHeader(r);
    img.info = ReadInfoHeader(r, rules);
    const BmpInfoHeader& ih = img.info;
    const bool bitFields = HasBitFields(ih);
    const uint64_t headersEnd = kFileHeaderSize + static_cast<uint64_t>(ih.size);

    if (rules.detailedChecks) {
        CheckFormatDetailed(ih);
    } else {
        // The reader stands at byte 54, just after the first 40 bytes of the info header, which is
        // where ReadMasks expects it.
        if (bitFields)
            img.masks = ReadMasks(r);
        // Nothing is read through r after this; the seek only makes sure that the whole info
        // header is in the file. With a 40-byte header the masks have already carried the reader
        // past this point.
        if (r.Pos() < headersEnd)
            r.Seek(headersEnd);
        CheckFormatPlain(ih);
    }

    // INT32_MIN has no positive counterpart in 32 bits, so it must be refused before the height is
    // negated.
    if (ih.width <= 0 || ih.height == 0 || ih.height == INT32_MIN)
        Fail(rules.detailedChecks ? kDamaged : kUnsupported);
    img.width = ih.width;
    img.topDown = ih.height < 0;
    img.height = img.topDown ? -ih.height : ih.height;
    const uint64_t rowBits = static_cast<uint64_t>(img.width) * ih.bitCount;
    // Rows are padded to 4 bytes: 3 pixels of 24 bits are 72 bits, 9 bytes used and 12 stored.
    img.rowSize = (rowBits + 31) / 32 * 4;

    const uint64_t offset = img.fileHeader.offBits;
    // The pixels cannot start inside the headers (summed in 64 bits, so a
    // huge info size cannot wrap round).
    if (rules.detailedChecks && offset < uint64_t{kFileHeaderSize} + ih.size)
        Fail(kDamaged);
    // Every row complete; unless the rules ask for it, the last stored row
    // may miss its padding.
    const uint64_t lastRow = rules.paddedLastRow ? img.rowSize : (rowBits + 7) / 8;
    // Even the largest sides at 32 bits per pixel keep this below 2^64. The next test compares
    // offset first, so its subtraction cannot wrap.
    const uint64_t need = img.rowSize * static_cast<uint64_t>(img.height - 1) + lastRow;
    if (offset > file.size() || need > file.size() - offset)
        RaiseReadBeyondEnd();

    if (bitFields) {
        if (rules.detailedChecks) {  // plain checks read them with the header
            ByteReader at(file, kFileHeaderSize + kInfoHeaderSize);
            img.masks = ReadMasks(at);
        }
    } else if (ih.bitCount == 16) {
        // Five bits for each channel, with the top bit unused.
        img.masks = {0x7C00, 0x03E0, 0x001F};
    } else {
        img.masks = {0xFF0000, 0x00FF00, 0x0000FF};
    }
    return img;
}

std::vector<BgrQuad> ReadBmpColourTable(const BmpImage& image)
{
    const BmpInfoHeader& ih = image.info;
    // The table follows the info header at its stated size, not at the 40 bytes that were parsed.
    const uint64_t start = kFileHeaderSize + static_cast<uint64_t>(ih.size);
    const uint32_t entryBytes = ih.size == kCoreHeaderSize ? 3 : 4;
    // Valid only for indexed pictures; DecodeBmpBgr asks Indexed() before it calls.
    const uint32_t depthEntries = 1u << ih.bitCount;
    uint32_t entries = 0;
    if (image.rules.tableBeforePixels) {
        entries = (ih.clrUsed == 0 || ih.clrUsed > depthEntries) ? depthEntries : ih.clrUsed;
        // A table that the pixel data starts inside is read only up to the
        // pixels.
        const uint64_t offset = image.fileHeader.offBits;
        // With start 54, offset 254 and 4-byte entries, at most 200 / 4 = 50 entries are read.
        if (offset >= start)
            entries = static_cast<uint32_t>(std::min<uint64_t>(entries, (offset - start) / entryBytes));
    } else {
        entries = std::min(ih.clrUsed == 0 ? depthEntries : ih.clrUsed, 256u);
    }
    ByteReader r(image.file, start);
    auto bytes = r.Bytes(static_cast<uint64_t>(entries) * entryBytes);
    std::vector<BgrQuad> table(entries);
    for (size_t i = 0; i < entries; ++i) {
        const uint8_t* e = bytes.data() + i * entryBytes;
        table[i] = BgrQuad{e[0], e[1], e[2], entryBytes == 4 ? e[3] : uint8_t(0)};
    }
    return table;
}

// Indexes come back as stored and are not compared with the colour table, so a caller must allow
// for values beyond its end.
std::vector<uint8_t> DecodeBmpIndexes(const BmpImage& image)
{
    const int bpp = image.info.bitCount;
    const size_t w = static_cast<size_t>(image.width);
    std::vector<uint8_t> out = AllocateOrRaise(static_cast<uint64_t>(w) * static_cast<uint64_t>(image.height));
    // Rounded up to whole bytes, without padding: 9 pixels of 1 bit use 2 bytes. This never
    // exceeds the last row that ReadBmpHeaders made sure of.
    const uint64_t used = (static_cast<uint64_t>(w) * static_cast<uint64_t>(bpp) + 7) / 8;
    for (int32_t y = 0; y < image.height; ++y)
        UnpackIndexes(image.Row(y, used), bpp, w, out.data() + static_cast<size_t>(y) * w);
    return out;
}

std::vector<uint8_t> DecodeBmpBgr(const BmpImage& image)
{
    const int bpp = image.info.bitCount;
    const size_t w = static_cast<size_t>(image.width);
    std::vector<BgrQuad> table;
    if (image.Indexed())
        table = ReadBmpColourTable(image);
    std::vector<uint8_t> out = AllocateOrRaise(static_cast<uint64_t>(w) * static_cast<uint64_t>(image.height) * 3);
    const Channel red(image.masks[0], image.rules.repeatChannelBits);
    const Channel green(image.masks[1], image.rules.repeatChannelBits);
    const Channel blue(image.masks[2], image.rules.repeatChannelBits);
    std::vector<uint8_t> indexes(image.Indexed() ? w : 0);
    const uint64_t used = (static_cast<uint64_t>(w) * static_cast<uint64_t>(bpp) + 7) / 8;

    for (int32_t y = 0; y < image.height; ++y) {
        const auto src = image.Row(y, used);
        uint8_t* dst = out.data() + static_cast<size_t>(y) * w * 3;
        switch (bpp) {
        case 1:
        case 4:
        case 8:
            UnpackIndexes(src, bpp, w, indexes.data());
            for (size_t x = 0; x < w; ++x) {
                // A short table can leave indexes without an entry. Skipping them keeps the bytes
                // the buffer was allocated with, so black depends on those being zero.
                if (indexes[x] >= table.size())
                    continue;  // black
                const BgrQuad& q = table[indexes[x]];
                dst[3 * x] = q.b;
                dst[3 * x + 1] = q.g;
                dst[3 * x + 2] = q.r;
            }
            break;
        case 24:
            // Stored pixels are already in blue, green, red order, and src ends before the
            // padding, so exactly 3 x w bytes are copied.
            std::copy(src.begin(), src.end(), dst);
            break;
        case 16:
            for (size_t x = 0; x < w; ++x) {
                const uint32_t v = uint32_t(src[2 * x]) | uint32_t(src[2 * x + 1]) << 8;
                dst[3 * x] = blue(v);
                dst[3 * x + 1] = green(v);
                dst[3 * x + 2] = red(v);
            }
            break;
        default:  // 32
            for (size_t x = 0; x < w; ++x) {
                // Bits outside the three masks, such as alpha, are dropped by the channels.
                const uint32_t v = GetU32(src.data() + 4 * x);
                dst[3 * x] = blue(v);
                dst[3 * x + 1] = green(v);
                dst[3 * x + 2] = red(v);
            }
            break;
        }
    }
    return out;
}
