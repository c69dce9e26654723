// The demo model's two skins, painted on the layout of demo.h: skin 0 a
// blue shirt and dark trousers as a 256 x 256 WAL (packed, compressed, into
// pak1.pak), skin 1 red overalls over a yellow shirt as a loose TGA of 32
// bits stored top row first, which shows upright only when the reader
// honours the picture's origin. Each cell has a darker rim, so that the
// boxes' edges read in the view, and the face looks forward: a skin drawn
// turned or mirrored shows at once.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "qorwal/walfile.h"
#include "platform/fileio.h"
#include "tools/demo.h"

namespace {

struct Rgb {
    uint8_t r, g, b;
};

// The colours of one outfit, by what they paint.
enum Paint { kSkinTone, kHair, kEyeWhite, kEye, kMouth, kShirt, kTrousers, kShoes, kBelt, kBadge, kPaints };
using Outfit = std::array<Rgb, kPaints>;

const Outfit kBodyOutfit = {{
    {232, 188, 150},  // skin
    {92, 56, 30},     // hair
    {245, 245, 240},  // eye white
    {40, 60, 110},    // eye
    {170, 60, 60},    // mouth
    {50, 110, 200},   // shirt
    {55, 55, 70},     // trousers
    {70, 40, 25},     // shoes
    {30, 30, 30},     // belt
    {250, 210, 60},   // badge
}};
const Outfit kOverallsOutfit = {{
    {190, 140, 100},
    {30, 28, 26},
    {245, 245, 240},
    {50, 90, 50},
    {150, 50, 50},
    {240, 200, 70},   // the shirt: yellow sleeves
    {190, 50, 40},    // red overalls
    {35, 35, 35},
    {190, 50, 40},    // the overalls go on where a belt would be
    {240, 240, 240},  // white buttons
}};

// Shades: 0 the colour, 1 darker (the rim), 2 lighter.
struct Colour {
    Paint paint;
    int shade;
};

bool Within(float x, float lo, float hi) { return x >= lo && x < hi; }

// What a part's face shows at (u, v): 0..1 across from the left and down
// from the top, as seen from outside. The side cell is seen on the
// figure's left, its front at u = 0.
Paint PaintAt(DemoPart part, DemoFaceKind kind, float u, float v, bool overalls)
{
    switch (part) {
    case kDemoHead:
        if (kind == kDemoEnd)
            return kHair;
        if (kind == kDemoBack)
            return v < 0.8f ? kHair : kSkinTone;
        if (kind == kDemoSide) {
            if (v < 0.3f || (u > 0.62f && v < 0.8f))
                return kHair;
            return kSkinTone;
        }
        // The face.
        if (v < 0.22f || ((u < 0.07f || u > 0.93f) && v < 0.45f))
            return kHair;
        for (float eye : {0.29f, 0.71f}) {
            if (Within(v, 0.42f, 0.56f) && std::fabs(u - eye) < 0.11f)
                return std::fabs(u - eye) < 0.05f ? kEye : kEyeWhite;
        }
        if (Within(v, 0.72f, 0.79f) && Within(u, 0.33f, 0.67f))
            return kMouth;
        return kSkinTone;
    case kDemoTorso:
        if (kind == kDemoEnd)
            return kShirt;
        if (v > 0.86f)
            return kBelt;
        if (overalls) {
            // A bib on the front, straps over the shoulders on the back.
            const bool bib = kind == kDemoFront && v > 0.4f && Within(u, 0.2f, 0.8f);
            const bool strap = (kind == kDemoFront || kind == kDemoBack) && (Within(u, 0.2f, 0.32f) || Within(u, 0.68f, 0.8f));
            if (kind == kDemoFront && Within(v, 0.42f, 0.5f) && (std::fabs(u - 0.26f) < 0.04f || std::fabs(u - 0.74f) < 0.04f))
                return kBadge;  // buttons
            if (bib || strap || (kind == kDemoSide && v > 0.55f))
                return kTrousers;
            return kShirt;
        }
        if (kind == kDemoFront) {
            if (v < 0.14f - 0.5f * std::fabs(u - 0.5f))
                return kSkinTone;  // the collar's opening
            const float du = (u - 0.72f) / 0.09f, dv = (v - 0.3f) / 0.07f;
            if (du * du + dv * dv < 1)
                return kBadge;
        }
        return kShirt;
    case kDemoArm:
        if (kind == kDemoEnd)
            return kShirt;
        return v < (overalls ? 0.3f : 0.55f) ? kShirt : kSkinTone;
    case kDemoLeg:
        if (kind == kDemoEnd)
            return kShoes;
        if (v > 0.84f)
            return kShoes;
        return kTrousers;
    default:
        return kShirt;
    }
}

// The whole skin, top row first: each pixel a colour and a shade.
std::vector<Colour> PaintSkin(bool overalls)
{
    std::vector<Colour> out(size_t(kDemoSkinSide) * kDemoSkinSide);
    for (int y = 0; y < kDemoSkinSide; ++y)
        for (int x = 0; x < kDemoSkinSide; ++x) {
            const auto part = static_cast<DemoPart>(y / kDemoCell);
            const auto kind = static_cast<DemoFaceKind>(x / kDemoCell);
            const int cx = x % kDemoCell, cy = y % kDemoCell;
            const float u = (static_cast<float>(cx) + 0.5f) / kDemoCell, v = (static_cast<float>(cy) + 0.5f) / kDemoCell;
            const Paint paint = PaintAt(part, kind, u, v, overalls);
            int shade = 0;
            if (cx < 2 || cy < 2 || cx >= kDemoCell - 2 || cy >= kDemoCell - 2)
                shade = 1;
            else if (cy < 6 && paint != kEye)
                shade = 2;  // light from above
            out[size_t(y) * kDemoSkinSide + size_t(x)] = {paint, shade};
        }
    return out;
}

Rgb Shaded(Rgb c, int shade)
{
    auto scale = [](uint8_t v, float f) { return static_cast<uint8_t>(std::lround(std::min(255.f, v * f))); };
    const float f = shade == 1 ? 0.62f : shade == 2 ? 1.15f : 1.f;
    return {scale(c.r, f), scale(c.g, f), scale(c.b, f)};
}

std::vector<uint8_t> BodyWal()
{
    TFast256 picture;
    picture.SetSize(kDemoSkinSide, kDemoSkinSide);
    for (int p = 0; p < kPaints; ++p)
        for (int shade = 0; shade < 3; ++shade) {
            const Rgb c = Shaded(kBodyOutfit[size_t(p)], shade);
            BgrQuad& q = picture.Palette[size_t(p * 3 + shade)];
            q.r = c.r;
            q.g = c.g;
            q.b = c.b;
        }
    const std::vector<Colour> skin = PaintSkin(false);
    for (int y = 0; y < kDemoSkinSide; ++y)
        for (int x = 0; x < kDemoSkinSide; ++x) {
            const Colour& c = skin[size_t(y) * kDemoSkinSide + size_t(x)];
            picture.Row(y)[x] = static_cast<uint8_t>(c.paint * 3 + c.shade);
        }
    return WalBytes("body.wal", picture);
}

// A 32-bit uncompressed TGA stored top row first (descriptor: 8 alpha bits, origin top left).
std::vector<uint8_t> OverallsTga()
{
    std::vector<uint8_t> out(18, 0);
    out[2] = 2;
    out[12] = kDemoSkinSide & 0xFF;
    out[13] = kDemoSkinSide >> 8;
    out[14] = kDemoSkinSide & 0xFF;
    out[15] = kDemoSkinSide >> 8;
    out[16] = 32;
    out[17] = 0x28;
    for (const Colour& c : PaintSkin(true)) {
        const Rgb p = Shaded(kOverallsOutfit[size_t(c.paint)], c.shade);
        out.insert(out.end(), {p.b, p.g, p.r, 255});
    }
    return out;
}

} // namespace

void WriteDemoSkins(const std::string& dataDir)
{
    AddDemoPakEntry("models/demo/body.wal", BodyWal(), true);
    std::filesystem::create_directories(dataDir + "/models/demo");
    WriteFileAtomic(dataDir + "/models/demo/overalls.tga", OverallsTga());
}
