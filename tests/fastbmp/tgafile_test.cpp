// The TGA decoder shared by the viewer, the model import and the converter:
// the accepted types and depths, the ID field, the colour map, the origin
// bits and run-length coding; every refusal with the reason it gives.
#include <gtest/gtest.h>

#include <algorithm>

#include "fastbmp/tgafile.h"
#include "platform/bytereader.h"
#include "platform/ioerror.h"
#include "tests/support/testsupport.h"
#include "tests/support/tgawriter.h"

namespace {

// The colour (0xAARRGGBB) of the decoded picture's pixel at column x of row y
// counted from the top, whichever way the file stored its rows.
uint32_t PixelAt(const TgaPicture& pic, int x, int yFromTop)
{
    // With 4 rows stored bottom first, the top row (0) is stored row 3.
    const int row = pic.topFirst ? yFromTop : pic.height - 1 - yFromTop;
    const int bytes = pic.bitsPerPixel / 8;
    const uint8_t* p = pic.pixels.data() + (size_t(row) * pic.width + x) * bytes;
    // Pixels are stored blue, green, red and, at 32 bits, alpha. A 24-bit picture counts as
    // opaque, so expectations for it must carry 0xFF in the top byte.
    const uint32_t alpha = bytes == 4 ? p[3] : 0xFF;
    return alpha << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

uint32_t Quad8x4(int x, int y) { return QuadrantColor(x, y, 8, 4); }

// An 8-bit colour-mapped picture whose map entry i is (red i, green 255 - i,
// blue i / 2), stored blue, green, red; pixel (x, y from top) uses entry x + 16 y.
TgaLayout MappedTga(uint8_t type)
{
    TgaLayout s;
    s.imageType = type;
    s.width = 16;
    s.height = 4;
    s.bitsPerPixel = 8;
    s.colorMap = true;
    s.mapLength = 256;
    s.mapEntrySize = 24;
    for (int i = 0; i < 256; ++i) {
        s.mapBytes.push_back(static_cast<uint8_t>(i / 2));
        s.mapBytes.push_back(static_cast<uint8_t>(255 - i));
        s.mapBytes.push_back(static_cast<uint8_t>(i));
    }
    // Rows are stored bottom first: the first one holds 48 to 63 and the top row, 0 to 15, comes
    // last. Only map entries 0 to 63 are therefore used.
    for (int row = 0; row < 4; ++row)
        for (int x = 0; x < 16; ++x)
            s.pixels.push_back(static_cast<uint8_t>(x + 16 * (3 - row)));
    return s;
}

// The expected counterpart of MappedTga. At x = 2, y = 1 the index is 18, which gives red 18,
// green 237, blue 9, or 0xFF12ED09.
uint32_t MappedColor(int x, int y)
{
    const int i = x + 16 * y;
    return 0xFF000000u | uint32_t(i) << 16 | uint32_t(255 - i) << 8 | uint32_t(i / 2);
}

uint32_t Grey(int x, int y)
{
    // The same eight values, in the same order, as the pixels of the grey cases below; it covers 4
    // x 2 pixels and no more.
    const uint32_t v = std::vector<uint32_t>{0, 40, 80, 120, 160, 200, 240, 255}[size_t(y * 4 + x)];
    return 0xFF000000u | v << 16 | v << 8 | v;
}

// One file and what must come of it. The members after the error have defaults, so a refusal lists
// just its name, file and text.
struct DecodeCase {
    const char* what;
    std::vector<uint8_t> file;
    std::string error;  // empty: it loads
    int width = 0, height = 0, bits = 0;
    std::function<uint32_t(int, int)> expected = {};  // colour at (x, y from top), when it loads
};

// Builds the table that both the decoding test and the LooksLikeTga test run through, so a case
// added here is checked by both. Several blocks reuse one layout and change it between cases; the
// order of the steps inside a block matters.
std::vector<DecodeCase> DecodeCases()
{
    std::vector<DecodeCase> cases;
    // Sets the image type but leaves the layout's pixels uncoded, also for type 10; the run-length
    // coding is left to MakeTga.
    auto quad = [](int bits, bool topFirst, uint8_t type = 2, std::string id = "") {
        TgaLayout s = TrueColorTga(8, 4, bits, topFirst, Quad8x4);
        s.imageType = type;
        s.id = std::move(id);
        return MakeTga(s);
    };
    auto plain = [](int w, int h) { return MakeTga(TrueColorTga(w, h, 24, false, [](int, int) { return 0xFF336699u; })); };
    auto plainColor = [](int, int) { return 0xFF336699u; };
    // PixelAt reports 24-bit pixels with alpha 0xFF, so the expectation sets it too.
    auto opaque = [](int x, int y) { return Quad8x4(x, y) | 0xFF000000u; };

    cases.push_back({"a 24-bit picture stored bottom row first", quad(24, false), "", 8, 4, 24, opaque});
    cases.push_back({"a 24-bit picture stored top row first", quad(24, true), "", 8, 4, 24, opaque});
    {
        // Alpha depends on the column alone, 0 to 210 in steps of 30, so it differs from the
        // quadrant colours and a lost or constant alpha shows.
        auto alpha = [](int x, int y) { return (uint32_t(x * 30) << 24) | (Quad8x4(x, y) & 0xFFFFFF); };
        cases.push_back({"a 32-bit picture keeps its alpha", MakeTga(TrueColorTga(8, 4, 32, false, alpha)), "", 8, 4, 32,
                         alpha});
    }
    cases.push_back({"an image ID field is skipped", quad(24, false, 2, "made by a test"), "", 8, 4, 24, opaque});
    {
        TgaLayout s = TrueColorTga(8, 4, 24, false, Quad8x4);
        s.colorMap = true;  // a map on a true-colour picture is skipped
        s.mapLength = 3;
        // 3 entries of 16 bits are the 6 filler bytes below. This entry size is refused when a
        // picture uses its map, but here the map only has to be stepped over; reading it as pixels
        // would shift the whole picture.
        s.mapEntrySize = 16;
        s.mapBytes.assign(6, 0xEE);
        cases.push_back({"a colour map on a true-colour picture is skipped", MakeTga(s), "", 8, 4, 24, opaque});
    }
    cases.push_back({"an 8-bit picture reads its colour map blue, green, red", MakeTga(MappedTga(1)), "", 16, 4, 24,
                     MappedColor});
    {
        TgaLayout s = MappedTga(1);
        // With the first entry at 10, 246 entries cover the values 10 to 255.
        s.mapFirst = 10;  // pixel values count from entry 10
        s.mapBytes.resize(246 * 3);
        s.mapLength = 246;
        // Values 0 to 9 have no entry in this map, so they are raised to 10 and the file stays
        // valid.
        for (auto& p : s.pixels)
            p = static_cast<uint8_t>(p < 10 ? 10 : p);
        for (int i = 0; i < 246; ++i) {
            s.mapBytes[size_t(i) * 3] = 1;
            s.mapBytes[size_t(i) * 3 + 1] = 2;
            // Red holds the entry's place in the stored map, which exposes a forgotten offset:
            // pixel value 20 must read entry 10 and give 0xFF0A0201.
            s.mapBytes[size_t(i) * 3 + 2] = static_cast<uint8_t>(i);
        }
        cases.push_back({"a colour map that starts at a later index", MakeTga(s), "", 16, 4, 24, [](int x, int y) {
                             const int v = std::max(10, x + 16 * y);
                             return 0xFF000201u | uint32_t(v - 10) << 16;
                         }});
        // This changes the layout after the valid file was made from it, so only the next case has
        // the bad index.
        s.pixels[5] = 3;  // below the map's first entry
        cases.push_back({"a colour index outside the map", MakeTga(s),
                         "Damaged TGA file (colour index 3 outside the colour map)"});
    }
    {
        TgaLayout s = MappedTga(1);
        s.mapEntrySize = 32;
        s.mapBytes.clear();
        // Each entry is blue, green, red, alpha, with alpha equal to the index, so the result has
        // to be a 32-bit picture.
        for (int i = 0; i < 256; ++i)
            s.mapBytes.insert(s.mapBytes.end(), {uint8_t(i / 2), uint8_t(255 - i), uint8_t(i), uint8_t(i)});
        cases.push_back({"a colour map of 32-bit entries gives alpha", MakeTga(s), "", 16, 4, 32, [](int x, int y) {
                             return (MappedColor(x, y) & 0xFFFFFF) | uint32_t(x + 16 * y) << 24;
                         }});
        // The map bytes stay as they were, 1024 where 512 would now do, so the file is not too
        // short and the entry size is the reason for the refusal.
        s.mapEntrySize = 16;
        cases.push_back({"a colour map of 16-bit entries", MakeTga(s),
                         "Unsupported TGA format (colour map of 16-bit entries)"});
        TgaLayout noMap = MappedTga(1);
        noMap.colorMap = false;
        cases.push_back({"a colour-mapped picture without a map", MakeTga(noMap),
                         "Damaged TGA file (a colour-mapped picture without a colour map)"});
    }
    {
        TgaLayout s;
        s.imageType = 3;
        s.width = 4;
        s.height = 2;
        s.bitsPerPixel = 8;
        // Bit 0x20 marks the top row as stored first, so the pixels can be listed in reading
        // order.
        s.descriptor = 0x20;
        s.pixels = {0, 40, 80, 120, 160, 200, 240, 255};
        cases.push_back({"an 8-bit grey picture becomes 24-bit grey", MakeTga(s), "", 4, 2, 24, Grey});
        s.imageType = 11;
        cases.push_back({"a run-length grey picture", MakeTga(s), "", 4, 2, 24, Grey});
        s.bitsPerPixel = 16;
        s.imageType = 3;
        // 4 x 2 pixels of 16 bits need 16 bytes; with them in place only the depth is left to
        // refuse.
        s.pixels.resize(16);
        cases.push_back({"a 16-bit grey picture", MakeTga(s), "Unsupported TGA format (grey, 16 bits per pixel)"});
    }
    cases.push_back({"a run-length 24-bit picture", quad(24, false, 10), "", 8, 4, 24, opaque});
    cases.push_back({"a run-length 32-bit picture stored top first", quad(32, true, 10), "", 8, 4, 32, opaque});
    cases.push_back({"a run-length colour-mapped picture", MakeTga(MappedTga(9)), "", 16, 4, 24, MappedColor});
    {
        auto file = quad(24, false, 10);
        file.resize(file.size() - 1);
        cases.push_back({"a run-length picture cut short", file, kReadBeyondEnd});
    }
    {
        // One run of 128 pixels covering a 4 x 2 picture: the surplus is dropped.
        TgaLayout s = TrueColorTga(4, 2, 24, false, [](int, int) { return 0xFF102030u; });
        s.imageType = 10;
        auto file = MakeTga(s);
        // Keeps the 18-byte header alone; this layout has no ID field or colour map, so the coded
        // pixels start right after it.
        file.resize(18);
        // The top bit of 0xFF marks a run and the low seven bits hold the count less one, so 127
        // means 128 pixels. The picture takes 8 and the other 120 are dropped. The colour follows
        // as blue, green, red.
        file.insert(file.end(), {0xFF, 0x30, 0x20, 0x10});
        cases.push_back({"a run that passes the last pixel", file, "", 4, 2, 24, [](int, int) { return 0xFF102030u; }});
    }
    {
        TgaLayout s = TrueColorTga(8, 4, 24, false, Quad8x4);
        s.bitsPerPixel = 16;
        s.pixels.resize(8 * 4 * 2);
        cases.push_back({"a 16-bit picture", MakeTga(s), "Unsupported TGA format (true colour, 16 bits per pixel)"});
    }
    {
        TgaLayout s = TrueColorTga(8, 4, 24, false, Quad8x4);
        s.imageType = 0;
        cases.push_back({"image type 0 (no picture)", MakeTga(s), "Damaged TGA file (image type 0 holds no picture)"});
        s.imageType = 32;
        cases.push_back({"an unknown image type", MakeTga(s), "Unsupported TGA format (image type 32)"});
        auto file = MakeTga(TrueColorTga(8, 4, 24, false, Quad8x4));
        // Byte 1 is the colour map type, where 0 means no map and 1 a map. It is changed in the
        // finished file because the layout only says whether there is a map.
        file[1] = 2;
        cases.push_back({"an unknown colour map type", file, "Damaged TGA file (colour map type 2)"});
    }
    // Any side is read; the callers choose the sizes they take.
    cases.push_back({"1 x 1", plain(1, 1), "", 1, 1, 24, plainColor});
    cases.push_back({"640 x 480", plain(640, 480), "", 640, 480, 24, plainColor});
    cases.push_back({"0 x 4", plain(0, 4), "Damaged TGA file (0 x 4 pixels)"});
    {
        // Refused on its header alone, before the file's length is looked at.
        auto file = plain(2, 2);
        // Width sits at byte 12 and height at byte 14. 8193 x 8192 is one column over the limit,
        // while the file still holds just 4 pixels.
        PutU16(file.data() + 12, 8193);
        PutU16(file.data() + 14, 8192);
        cases.push_back({"more pixels than 8192 x 8192", file, "Picture too large (8193 x 8192 pixels)"});
    }
    {
        auto file = plain(256, 256);
        // 18 bytes of header and 256 * 256 * 3 = 196,608 of pixels. This check runs in each test
        // that builds the table.
        EXPECT_EQ(file.size(), 196626u);
        cases.push_back({"a complete 256 x 256 file of 196,626 bytes", file, "", 256, 256, 24, plainColor});
        file.pop_back();
        cases.push_back({"one byte less (196,625)", file, kReadBeyondEnd});
    }
    {
        // The length test counts the ID field and the colour map too.
        auto file = quad(24, false, 2, "0123456789");
        // The whole file is 18 + 10 + 96 = 124 bytes. At 123 it is still longer than header and
        // pixels together (114), so only a test that counts the ID field refuses it.
        file.pop_back();
        cases.push_back({"an ID field that leaves the pixels one byte short", file, kReadBeyondEnd});
        auto mapped = MakeTga(MappedTga(1));
        // 18 + 768 + 64 = 850 bytes, now 849; the map's 768 bytes have to be counted to notice the
        // missing one.
        mapped.pop_back();
        cases.push_back({"a colour-mapped file one byte short", mapped, kReadBeyondEnd});
    }
    // The header takes 18 bytes. All-zero bytes would also mean image type 0, so the expected text
    // shows that the length is tested first.
    cases.push_back({"a file shorter than its header", std::vector<uint8_t>(17, 0), kReadBeyondEnd});
    return cases;
}

TEST(DecodeTga, ReadsWhatItCanAndSaysWhyItRefusesTheRest)
{
    for (const auto& c : DecodeCases()) {
        SCOPED_TRACE(c.what);
        // A filled error text marks a refusal, and the whole text must match; size and colours are
        // not looked at for such a case.
        if (!c.error.empty()) {
            EXPECT_EQ(ErrorTextOf([&] { DecodeTga(c.file); }), c.error);
            continue;
        }
        const TgaPicture pic = DecodeTga(c.file);
        ASSERT_EQ(pic.width, c.width);
        ASSERT_EQ(pic.height, c.height);
        ASSERT_EQ(pic.bitsPerPixel, c.bits);
        // The buffer must hold exactly the picture, checked before PixelAt reads from it without
        // bounds checks.
        ASSERT_EQ(pic.pixels.size(), size_t(c.width) * c.height * (c.bits / 8));
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                ASSERT_EQ(PixelAt(pic, x, y), c.expected(x, y)) << "at " << x << "," << y;
    }
}

TEST(DecodeTga, MirrorsRowsStoredRightToLeft)
{
    // The columns are written mirrored and bit 0x10 says they run right to left, so decoding must
    // give the plain quadrants again. If the bit were ignored, the top left pixel would show the
    // top right quadrant's colour.
    TgaLayout s = TrueColorTga(8, 4, 24, false, [](int x, int y) { return Quad8x4(7 - x, y); });
    s.descriptor = 0x10;
    const TgaPicture pic = DecodeTga(MakeTga(s));
    EXPECT_EQ(PixelAt(pic, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(PixelAt(pic, 7, 3), 0xFFFFFFFFu);
}

TEST(DecodeTga, TopFirstRgbIsUprightWhicheverWayTheRowsAreStored)
{
    for (bool topFirst : {false, true}) {
        SCOPED_TRACE(topFirst ? "top row first" : "bottom row first");
        const TgaPicture pic = DecodeTga(MakeTga(TrueColorTga(8, 4, 24, topFirst, Quad8x4)));
        // The caller supplies the buffer, 3 bytes for each pixel whatever the picture's own depth.
        std::vector<uint8_t> rgb(8 * 4 * 3);
        TgaToTopFirstRgb(pic, rgb.data());
        // The decoded picture holds blue first, so red as FF, 0, 0 in the top left corner proves
        // the channel swap as well as the row order.
        EXPECT_EQ((std::vector<uint8_t>(rgb.begin(), rgb.begin() + 3)), (std::vector<uint8_t>{0xFF, 0, 0}));
        EXPECT_EQ((std::vector<uint8_t>(rgb.end() - 3, rgb.end())), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF}));
    }
}

TEST(LooksLikeTga, TellsEveryPictureTheDecoderReadsFromOtherFiles)
{
    for (const auto& c : DecodeCases()) {
        // Refused files are passed over: whether LooksLikeTga accepts a damaged or unsupported TGA
        // is left open here.
        if (c.error.empty()) {
            EXPECT_TRUE(LooksLikeTga(c.file)) << c.what;
        }
    }
    // The first four are 18 bytes long, a full TGA header, so their content and not their length
    // has to give them away. The last one is the reverse: it reads as a 4 x 4 true-colour header
    // of 24 bits but ends after 17 bytes.
    const struct {
        const char* what;
        std::vector<uint8_t> file;
    } others[] = {
        {"a BMP", {'B', 'M', 0x46, 0, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0, 0x28, 0, 0, 0}},
        {"a PNG", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0x0D, 'I', 'H', 'D', 'R', 0, 0}},
        {"a JPEG", {0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1}},
        {"text", std::vector<uint8_t>(std::begin("newmtl skin\nmap_Kd"), std::end("newmtl skin\nmap_Kd") - 1)},
        {"a header too short", {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 4, 0, 24}},
    };
    for (const auto& o : others)
        EXPECT_FALSE(LooksLikeTga(o.file)) << o.what;
}

} // namespace
