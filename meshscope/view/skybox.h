// The sky box: six faces and an optional scrolling tile layer.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "meshscope/gamedata/textures.h"

extern std::array<TextureInfo, 7> SkyTextures;
extern bool SkyEnabled;
extern bool SkyTileEnabled;
extern float SkyTileScroll;

void LoadSkyBox(const std::string& name);  // "none" switches the sky off
// The sky in its two passes with the tile layers between them, call by call
// as designed: the reference drawing.
void DrawSky();
// A window rectangle: pixels from the bottom left, x1 and y1 excluded.
struct ScreenRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool Empty() const { return x0 >= x1 || y0 >= y1; }
    bool operator==(const ScreenRect&) const = default;
};

// The GL transform in force: the model-view and projection matrices and the
// viewport (mvp = projection x model), as read back from GL.
struct ViewTransform {
    std::array<double, 16> model{}, projection{}, mvp{};
    std::array<int, 4> viewport{};
    bool operator==(const ViewTransform& other) const
    {
        return model == other.model && projection == other.projection && viewport == other.viewport;
    }
};
ViewTransform CurrentViewTransform();

// Counts the skies loaded, so that a kept picture knows which one it shows.
extern uint64_t SkyGeneration;

// The same picture as DrawSky with less work. Where the second pass lays a
// texel of alpha 1, blending writes that texel whatever lies beneath, so the
// faces drawn once without blending give those pixels; the designed passes
// and the tile layers are kept to rectangles around the rest (translucent
// pictures, and the faces' edges, where clamping mixes in the transparent
// border colour). The one-pass picture is kept in a texture and put back
// while the camera stays; `stale`, when the caller knows that the colour
// buffer still holds the last fast paint of this sky at this camera, is the
// part of it that is no longer sky (where the model was), and only that is
// put back. The tile layer's scroll and the GL state left behind are those
// of DrawSky, apart from the depth buffer, which the scene clears after the
// sky.
void DrawSkyFast(const ScreenRect* stale = nullptr);
void DrawSkyCube();
