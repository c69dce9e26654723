// The demo model's two skins. The body is a 128 x 128 WAL (packed, compressed,
// into pak1.pak): coloured tiles in a rainbow, a dark border and a light
// diagonal, so that a skin drawn turned or mirrored shows at once. The head is
// a loose 64 x 64 TGA of 32 bits stored top row first: a face on a blue
// ground, upright only when the reader honours the picture's origin.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "converter/walfile.h"
#include "platform/fileio.h"
#include "tools/demo.h"

namespace {

constexpr int kBodySide = 128;
constexpr int kHeadSide = 64;
constexpr int kTile = 16;

// Palette: entries 0..63 a rainbow in four brightness steps (16 hues each),
// 64 the border colour, 65 the diagonal colour.
constexpr uint8_t kBorder = 64;
constexpr uint8_t kDiagonal = 65;

BgrQuad Hue(int hue, int step)
{
    // Six segments around the colour wheel, 16 hues in all.
    const double h = hue / 16.0 * 6.0;
    const int segment = static_cast<int>(h);
    const double f = h - segment;
    double r = 0, g = 0, b = 0;
    switch (segment % 6) {
    case 0: r = 1; g = f; break;
    case 1: r = 1 - f; g = 1; break;
    case 2: g = 1; b = f; break;
    case 3: g = 1 - f; b = 1; break;
    case 4: r = f; b = 1; break;
    default: r = 1; b = 1 - f; break;
    }
    const double scale = 255.0 * (0.55 + 0.15 * step);
    BgrQuad q;
    q.r = static_cast<uint8_t>(std::lround(r * scale));
    q.g = static_cast<uint8_t>(std::lround(g * scale));
    q.b = static_cast<uint8_t>(std::lround(b * scale));
    return q;
}

std::vector<uint8_t> BodyWal()
{
    TFast256 picture;
    picture.SetSize(kBodySide, kBodySide);
    for (int step = 0; step < 4; ++step)
        for (int hue = 0; hue < 16; ++hue)
            picture.Palette[size_t(step * 16 + hue)] = Hue(hue, step);
    picture.Palette[kBorder] = BgrQuad{40, 25, 20, 0};
    picture.Palette[kDiagonal] = BgrQuad{235, 245, 250, 0};

    for (int y = 0; y < kBodySide; ++y) {
        for (int x = 0; x < kBodySide; ++x) {
            uint8_t index;
            if (x < 3 || y < 3 || x >= kBodySide - 3 || y >= kBodySide - 3)
                index = kBorder;
            else if (std::abs(x - y) <= 1)
                index = kDiagonal;
            else {
                // Hue runs left to right, brightness top to bottom; a
                // checkerboard of tiles alternates hues half a wheel apart.
                const int hue = (x / kTile * 2 + ((x / kTile + y / kTile) % 2) * 8) % 16;
                const int step = 3 - (y * 4 / kBodySide);
                index = static_cast<uint8_t>(step * 16 + hue);
            }
            picture.Row(y)[x] = index;
        }
    }
    return WalBytes("body.wal", picture);
}

struct Rgba {
    uint8_t r, g, b, a;
};

Rgba HeadPixel(int x, int y)
{
    const double cx = x - 31.5, cy = y - 31.5;
    const double r = std::sqrt(cx * cx + cy * cy);
    auto inCircle = [&](double ex, double ey, double radius) {
        return (x - ex) * (x - ex) + (y - ey) * (y - ey) <= radius * radius;
    };
    if (r > 28)
        return {40, 70, 160, 255};  // the ground
    if (inCircle(22, 24, 4) || inCircle(42, 24, 4))
        return {20, 20, 30, 255};  // eyes, in the upper half
    if (cy > 6 && std::abs(r - 18) < 2.2)
        return {170, 30, 40, 255};  // the smile, below them
    if (y < 12)
        return {120, 70, 30, 255};  // hair along the top
    return {240, 200, 160, 255};
}

// A 32-bit uncompressed TGA stored top row first (descriptor: 8 alpha bits, origin top left).
std::vector<uint8_t> HeadTga()
{
    std::vector<uint8_t> out(18, 0);
    out[2] = 2;
    out[12] = kHeadSide;
    out[14] = kHeadSide;
    out[16] = 32;
    out[17] = 0x28;
    for (int y = 0; y < kHeadSide; ++y)
        for (int x = 0; x < kHeadSide; ++x) {
            const Rgba p = HeadPixel(x, y);
            out.insert(out.end(), {p.b, p.g, p.r, p.a});
        }
    return out;
}

} // namespace

void WriteDemoSkins(const std::string& dataDir)
{
    AddDemoPakEntry("models/demo/body.wal", BodyWal(), true);
    std::filesystem::create_directories(dataDir + "/models/demo");
    WriteFileAtomic(dataDir + "/models/demo/head.tga", HeadTga());
}
