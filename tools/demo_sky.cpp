// The sky of level "e1m1": six 64 x 64 face pictures with a sky-to-ground
// gradient and a letter naming the face, so that a wrongly turned face shows
// at once, and a translucent cloud tile. The faces lie loose in the data
// directory; the tile goes into the package, so both lookups are exercised.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "platform/fileio.h"
#include "tools/demo.h"

namespace {

constexpr int kSide = 64;

struct Rgba {
    uint8_t r, g, b, a;
};

// An uncompressed true-colour TGA, bottom row first (the format's usual order).
std::vector<uint8_t> TgaBytes(const std::vector<Rgba>& topRowFirst, int width, int height, bool alpha)
{
    const int bytesPerPixel = alpha ? 4 : 3;
    std::vector<uint8_t> out(18, 0);
    out[2] = 2;  // uncompressed true colour
    out[12] = static_cast<uint8_t>(width & 0xFF);
    out[13] = static_cast<uint8_t>(width >> 8);
    out[14] = static_cast<uint8_t>(height & 0xFF);
    out[15] = static_cast<uint8_t>(height >> 8);
    out[16] = static_cast<uint8_t>(bytesPerPixel * 8);
    out[17] = alpha ? 8 : 0;  // alpha bits; origin bottom left
    out.reserve(out.size() + size_t(width) * size_t(height) * size_t(bytesPerPixel));
    for (int y = height - 1; y >= 0; --y)
        for (int x = 0; x < width; ++x) {
            const Rgba& p = topRowFirst[size_t(y) * size_t(width) + size_t(x)];
            out.push_back(p.b);
            out.push_back(p.g);
            out.push_back(p.r);
            if (alpha)
                out.push_back(p.a);
        }
    return out;
}

uint8_t Mix(int a, int b, double t) { return static_cast<uint8_t>(std::lround(a + (b - a) * t)); }

// 5 x 7 letters, one row per byte, bit 4 the leftmost column.
struct Glyph {
    char letter;
    uint8_t rows[7];
};
constexpr Glyph kGlyphs[] = {
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}}, {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}}, {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
};

void DrawLetter(std::vector<Rgba>& picture, char letter, Rgba color)
{
    constexpr int kScale = 4;
    const int left = (kSide - 5 * kScale) / 2;
    const int top = (kSide - 7 * kScale) / 2;
    for (const Glyph& g : kGlyphs) {
        if (g.letter != letter)
            continue;
        for (int row = 0; row < 7; ++row)
            for (int col = 0; col < 5; ++col) {
                if (!(g.rows[row] & (0x10 >> col)))
                    continue;
                for (int dy = 0; dy < kScale; ++dy)
                    for (int dx = 0; dx < kScale; ++dx)
                        picture[size_t(top + row * kScale + dy) * kSide + size_t(left + col * kScale + dx)] = color;
            }
    }
}

// A side face: sky above the horizon at half height, ground below.
std::vector<Rgba> SideFace()
{
    std::vector<Rgba> p(size_t(kSide) * kSide);
    for (int y = 0; y < kSide; ++y) {
        Rgba c;
        if (y < kSide / 2) {
            double t = double(y) / (kSide / 2 - 1);
            c = {Mix(30, 175, t), Mix(70, 205, t), Mix(160, 240, t), 255};
        } else {
            double t = double(y - kSide / 2) / (kSide / 2 - 1);
            c = {Mix(110, 45, t), Mix(120, 55, t), Mix(70, 30, t), 255};
        }
        for (int x = 0; x < kSide; ++x)
            p[size_t(y) * kSide + size_t(x)] = c;
    }
    return p;
}

// Top and bottom: deep sky, or dark ground, darker towards the middle.
std::vector<Rgba> CapFace(bool up)
{
    std::vector<Rgba> p(size_t(kSide) * kSide);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            double dx = (x - 31.5) / 31.5, dy = (y - 31.5) / 31.5;
            double t = std::min(1.0, std::sqrt(dx * dx + dy * dy) / std::numbers::sqrt2);
            p[size_t(y) * kSide + size_t(x)] = up ? Rgba{Mix(15, 30, t), Mix(40, 70, t), Mix(120, 160, t), 255}
                                                  : Rgba{Mix(35, 45, t), Mix(40, 55, t), Mix(20, 30, t), 255};
        }
    return p;
}

// Soft white clouds whose alpha repeats seamlessly across the tile's edges.
std::vector<Rgba> CloudTile()
{
    std::vector<Rgba> p(size_t(kSide) * kSide);
    const double k = 2 * std::numbers::pi / kSide;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            double v = std::sin(k * 2 * x) + std::sin(k * 3 * y + 1.0) + 0.7 * std::sin(k * (x + 2 * y) + 2.0) +
                       0.5 * std::sin(k * (5 * x - 3 * y));
            double cover = std::clamp((v + 0.6) / 2.6, 0.0, 1.0);
            uint8_t shade = Mix(200, 255, cover);
            p[size_t(y) * kSide + size_t(x)] = {shade, shade, shade, Mix(0, 230, cover)};
        }
    return p;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) { WriteFileAtomic(path, bytes); }

} // namespace

void WriteDemoSky(const std::string& dataDir)
{
    const std::string level = "e1m1";
    const std::string dir = dataDir + "/env/32bit";
    std::filesystem::create_directories(dir);

    const struct {
        const char* suffix;
        char letter;
    } faces[] = {{"lf", 'L'}, {"ft", 'F'}, {"rt", 'R'}, {"bk", 'B'}, {"up", 'U'}, {"dn", 'D'}};
    for (const auto& face : faces) {
        const bool cap = face.letter == 'U' || face.letter == 'D';
        std::vector<Rgba> picture = cap ? CapFace(face.letter == 'U') : SideFace();
        DrawLetter(picture, face.letter, face.letter == 'D' ? Rgba{230, 210, 120, 255} : Rgba{255, 255, 255, 255});
        WriteFile(dir + "/" + level + face.suffix + ".tga", TgaBytes(picture, kSide, kSide, false));
    }
    AddDemoPakEntry("env/32bit/" + level + "tile.tga", TgaBytes(CloudTile(), kSide, kSide, true), false);
}
