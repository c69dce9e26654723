// JPEG decoding through libjpeg: every kind of file an artist's tools write
// comes out upright with its colours (within the loss of the coding), and a
// truncated, damaged or oversized file is refused with the reason.
#include <gtest/gtest.h>

#include <cstdlib>

#include "fastbmp/jpegfile.h"
#include "platform/ioerror.h"
#include "tests/support/jpegwriter.h"
#include "tests/support/tgawriter.h"
#include "tests/support/testsupport.h"

namespace {

// Four flat quadrants (red, green / blue, white), a size that is no
// multiple of the coding's blocks.
constexpr int kW = 37, kH = 21;
uint32_t Quadrants(int x, int y) { return QuadrantColor(x, y, kW, kH) & 0xFFFFFF; }

// The largest difference of one channel between the decoded pixel and the
// colour that was written, over points at least 4 pixels inside their
// quadrant (the coding blurs edges; flat parts come back nearly exact).
int WorstInsideQuadrants(const JpegPicture& pic, const std::function<uint32_t(int, int)>& color)
{
    int worst = 0;
    for (int y = 0; y < pic.height; ++y)
        for (int x = 0; x < pic.width; ++x) {
            if (std::abs(2 * x + 1 - kW) < 8 || std::abs(2 * y + 1 - kH) < 8 || x < 4 || y < 4 || x >= kW - 4 ||
                y >= kH - 4)
                continue;
            const uint32_t want = color(x, y);
            const uint8_t* p = pic.rgb.data() + (size_t(y) * pic.width + x) * 3;
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(int(p[c]) - int((want >> (16 - 8 * c)) & 0xFF)));
        }
    return worst;
}

TEST(DecodeJpeg, ReadsEveryKindUprightWithItsColours)
{
    struct Case {
        const char* what;
        JpegLayout layout;
        std::function<uint32_t(int, int)> looks;  // 0xRRGGBB as it should look
    };
    std::vector<Case> cases;
    cases.push_back({"baseline, 4:4:4", RgbJpeg(kW, kH, Quadrants), Quadrants});
    {
        JpegLayout l = RgbJpeg(kW, kH, Quadrants);
        l.subsampled = true;
        cases.push_back({"baseline, 4:2:0", l, Quadrants});
        l.progressive = true;
        cases.push_back({"progressive, 4:2:0", l, Quadrants});
        l.progressive = false;
        l.arithmetic = true;
        cases.push_back({"arithmetic coding", l, Quadrants});
    }
    {
        JpegLayout l;
        l.width = kW;
        l.height = kH;
        l.components = 1;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                l.pixels.push_back(static_cast<uint8_t>(Quadrants(x, y) & 0xFF ? 200 : 40));
        cases.push_back({"grey", l, [](int x, int y) { return Quadrants(x, y) & 0xFF ? 0xC8C8C8u : 0x282828u; }});
    }
    {
        // Inverted CMYK: cyan ink (C stored 0) on the left, black ink (K stored 0) on the right.
        JpegLayout l;
        l.width = kW;
        l.height = kH;
        l.components = 4;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const bool left = 2 * x < kW;
                l.pixels.insert(l.pixels.end(), {uint8_t(left ? 0 : 255), 255, 255, uint8_t(left ? 255 : 0)});
            }
        cases.push_back({"CMYK as Adobe's writers store it", l,
                         [](int x, int) { return 2 * x < kW ? 0x00FFFFu : 0x000000u; }});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const JpegPicture pic = DecodeJpeg(MakeJpeg(c.layout));
        ASSERT_EQ(pic.width, kW);
        ASSERT_EQ(pic.height, kH);
        ASSERT_EQ(pic.rgb.size(), size_t(kW) * kH * 3);
        EXPECT_LE(WorstInsideQuadrants(pic, c.looks), 6);
    }
}

TEST(DecodeJpeg, RefusesWhatItCannotReadWithTheReason)
{
    const std::vector<uint8_t> good = MakeJpeg(RgbJpeg(kW, kH, Quadrants));
    const size_t sof = JpegSizeFieldOffset(good);
    ASSERT_GT(sof, 0u);
    auto withSize = [&](std::vector<uint8_t> file, int w, int h) {
        const size_t at = JpegSizeFieldOffset(file);
        file[at] = uint8_t(h >> 8);
        file[at + 1] = uint8_t(h);
        file[at + 2] = uint8_t(w >> 8);
        file[at + 3] = uint8_t(w);
        return file;
    };
    JpegLayout progressiveLayout = RgbJpeg(64, 64, [](int, int) { return 0x808080u; });
    progressiveLayout.progressive = true;
    const std::vector<uint8_t> progressive = MakeJpeg(progressiveLayout);

    std::vector<uint8_t> badPrecision = good;
    badPrecision[sof - 1] = 12;
    std::vector<uint8_t> corrupt = good;
    // The coded data follows the last header; a run of one bits (0xFF, each
    // followed by the 0x00 that marks it as data) is no Huffman code.
    for (size_t i = corrupt.size() - 40; i < corrupt.size() - 30; i += 2) {
        corrupt[i] = 0xFF;
        corrupt[i + 1] = 0x00;
    }
    const std::vector<uint8_t> tablesOnly = {0xFF, 0xD8, 0xFF, 0xD9};

    const struct {
        const char* what;
        std::vector<uint8_t> file;
        std::string error;
    } cases[] = {
        {"not a JPEG", {'B', 'M', 0, 0}, "Not a JPEG file"},
        {"cut inside the headers", std::vector<uint8_t>(good.begin(), good.begin() + 100), kReadBeyondEnd},
        {"cut inside the coded data", std::vector<uint8_t>(good.begin(), good.end() - 60), kReadBeyondEnd},
        {"a progressive file cut after its first scan", std::vector<uint8_t>(progressive.begin(), progressive.end() - 30),
         kReadBeyondEnd},
        {"a progressive file that claims 8192 x 8192", withSize(progressive, 8192, 8192), kReadBeyondEnd},
        {"12-bit samples", badPrecision, "Damaged JPEG file (Unsupported JPEG data precision 12)"},
        {"corrupt coded data", corrupt, ""},
        {"no frame, only the start and end", tablesOnly, ""},
        {"more pixels than 8192 x 8192", withSize(good, 8193, 8192), "Picture too large (8193 x 8192 pixels)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string error = ErrorTextOf([&] { DecodeJpeg(c.file); });
        if (c.error.empty())
            EXPECT_EQ(error.rfind("Damaged JPEG file (", 0), 0u) << error;
        else
            EXPECT_EQ(error, c.error);
    }
}

TEST(DecodeJpeg, TrailingBytesAfterThePictureAreNoFault)
{
    std::vector<uint8_t> file = MakeJpeg(RgbJpeg(kW, kH, Quadrants));
    file.insert(file.end(), {0x00, 0x11, 0x22, 0x33});
    EXPECT_EQ(DecodeJpeg(file).width, kW);
    file.resize(file.size() - 6);  // the end marker gone too: every row is still there
    EXPECT_EQ(DecodeJpeg(file).height, kH);
}

} // namespace
