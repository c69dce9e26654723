// Writes the seed corpora of jpeg_fuzz and the newer seeds of tga_fuzz with
// the test suite's own writers: small JPEG files of each kind the decoder
// reads (baseline and progressive, 4:4:4 and 4:2:0, grey, CMYK, arithmetic
// coding, restart markers) and TGA files of sides that are no power of two.
//
// From the source folder:
//   g++ -std=c++20 -I. -o /tmp/make-picture-seeds fuzz/make-picture-seeds.cpp
//       tests/support/jpegwriter.cpp tests/support/tgawriter.cpp -ljpeg
//   /tmp/make-picture-seeds fuzz/corpus
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/jpegwriter.h"
#include "tests/support/tgawriter.h"

namespace {

void Write(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

uint32_t Colour(int x, int y) { return uint32_t(x * 29) << 16 | uint32_t(y * 41) << 8 | uint32_t((x ^ y) * 13); }

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-picture-seeds CORPUS_ROOT\n");
        return 2;
    }
    const std::string jpeg = std::string(argv[1]) + "/jpeg_fuzz/";
    const std::string tga = std::string(argv[1]) + "/tga_fuzz/";

    JpegLayout rgb = RgbJpeg(19, 11, Colour);
    rgb.quality = 80;
    Write(jpeg + "baseline444.jpg", MakeJpeg(rgb));
    rgb.subsampled = true;
    Write(jpeg + "baseline420.jpg", MakeJpeg(rgb));
    rgb.restartInterval = 1;
    Write(jpeg + "restarts420.jpg", MakeJpeg(rgb));
    rgb.restartInterval = 0;
    rgb.progressive = true;
    Write(jpeg + "progressive420.jpg", MakeJpeg(rgb));
    rgb.progressive = false;
    rgb.arithmetic = true;
    Write(jpeg + "arithmetic420.jpg", MakeJpeg(rgb));
    JpegLayout grey;
    grey.width = 9;
    grey.height = 17;
    grey.components = 1;
    for (int i = 0; i < 9 * 17; ++i)
        grey.pixels.push_back(uint8_t(i * 5));
    Write(jpeg + "grey.jpg", MakeJpeg(grey));
    grey.progressive = true;
    Write(jpeg + "grey_progressive.jpg", MakeJpeg(grey));
    JpegLayout cmyk;
    cmyk.width = cmyk.height = 8;
    cmyk.components = 4;
    for (int i = 0; i < 64; ++i)
        cmyk.pixels.insert(cmyk.pixels.end(), {uint8_t(i * 4), 255, uint8_t(255 - i), 200});
    Write(jpeg + "cmyk.jpg", MakeJpeg(cmyk));
    JpegLayout one = RgbJpeg(1, 1, Colour);
    Write(jpeg + "one_pixel.jpg", MakeJpeg(one));

    Write(tga + "true24_13x5.tga", MakeTga(TrueColorTga(13, 5, 24, false, [](int x, int y) { return Colour(x, y); })));
    TgaLayout rle = TrueColorTga(7, 3, 32, true, [](int x, int y) { return 0x80000000u | Colour(x / 3, y); });
    rle.imageType = 10;
    Write(tga + "rle32_7x3.tga", MakeTga(rle));
    return 0;
}
