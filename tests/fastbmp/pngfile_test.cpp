// PNG encoding, read back with the toolkit's own PNG reader.
#include <gtest/gtest.h>

#include <QImage>

#include "fastbmp/pngfile.h"
#include "tests/support/testsupport.h"

namespace {

QImage Decode(const std::vector<uint8_t>& bytes)
{
    return QImage::fromData(bytes.data(), static_cast<int>(bytes.size()), "PNG");
}

TEST(EncodePng, EachColourKindReadsBackPixelForPixel)
{
    // 3 x 2 pictures whose every pixel differs, so a row or channel mix-up shows.
    PngPicture rgb{3, 2, PngColor::Rgb, {}, {}};
    PngPicture rgba{3, 2, PngColor::Rgba, {}, {}};
    PngPicture indexed{3, 2, PngColor::Indexed, {}, {}};
    for (int i = 0; i < 6; ++i) {
        const uint8_t r = static_cast<uint8_t>(10 + i), g = static_cast<uint8_t>(100 + i), b = static_cast<uint8_t>(200 + i);
        rgb.pixels.insert(rgb.pixels.end(), {r, g, b});
        rgba.pixels.insert(rgba.pixels.end(), {r, g, b, static_cast<uint8_t>(40 * i)});
        indexed.pixels.push_back(static_cast<uint8_t>(5 - i));
    }
    for (int i = 0; i < 256; ++i)
        indexed.palette.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i / 2)});

    const QImage a = Decode(EncodePng(rgb));
    const QImage b = Decode(EncodePng(rgba));
    const QImage c = Decode(EncodePng(indexed));
    ASSERT_EQ(a.size(), QSize(3, 2));
    ASSERT_EQ(b.size(), QSize(3, 2));
    ASSERT_EQ(c.size(), QSize(3, 2));
    EXPECT_FALSE(a.hasAlphaChannel());
    EXPECT_EQ(c.format(), QImage::Format_Indexed8);
    EXPECT_EQ(c.colorCount(), 256);
    for (int i = 0; i < 6; ++i) {
        const int x = i % 3, y = i / 3;
        EXPECT_EQ(a.pixel(x, y), qRgb(10 + i, 100 + i, 200 + i)) << i;
        EXPECT_EQ(b.pixel(x, y), qRgba(10 + i, 100 + i, 200 + i, 40 * i)) << i;
        EXPECT_EQ(c.pixelIndex(x, y), 5 - i) << i;
        EXPECT_EQ(c.color(5 - i), qRgb(5 - i, 255 - (5 - i), (5 - i) / 2)) << i;
    }
}

TEST(EncodePng, RefusesPicturesWhoseBuffersDoNotFit)
{
    EXPECT_EQ(ErrorTextOf([] { EncodePng(PngPicture{4, 4, PngColor::Rgb, std::vector<uint8_t>(47), {}}); }),
              "Picture pixels do not fill its size");
    EXPECT_EQ(ErrorTextOf([] { EncodePng(PngPicture{0, 4, PngColor::Rgb, {}, {}}); }),
              "Cannot write a picture of no pixels");
    EXPECT_EQ(ErrorTextOf([] { EncodePng(PngPicture{1, 1, PngColor::Indexed, {0}, {}}); }),
              "A paletted picture needs 1 to 256 palette entries");
}

} // namespace
