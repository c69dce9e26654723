// The inspection aids of View > Show, drawn over the model in its own
// transform: the edges of the drawn triangles, each vertex's normal, the
// frame's box from its scale and translate, the origin with its labelled
// axes, and a floor grid. OpenGL 1.1 (immediate mode and vertex arrays), no
// Qt. Where each aid lies is worked out apart from the drawing, so that it
// is tested without a display.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "mvm/framearrays.h"
#include "mvm/models.h"
#include "meshscope/model/viewerstate.h"

// The aids' colours (red, green, blue, 0..1). The axes are x red, y green
// and z blue, as in most 3D tools.
inline constexpr std::array<float, 3> kWireframeColour = {0.08f, 0.08f, 0.08f};
inline constexpr std::array<float, 3> kNormalColour = {1.0f, 0.9f, 0.1f};
inline constexpr std::array<float, 3> kBoxColour = {0.1f, 0.9f, 0.9f};
inline constexpr std::array<float, 3> kGridColour = {0.3f, 0.3f, 0.3f};
inline constexpr std::array<std::array<float, 3>, 3> kAxisColours = {{
    {1.0f, 0.15f, 0.15f},
    {0.15f, 0.85f, 0.15f},
    {0.25f, 0.4f, 1.0f},
}};

// The box that frame `frame`'s scale and translate span, from the stored
// value 0 to the largest one its vertices can hold on each axis (255 in a
// version 1 file; 2047, 1023 and 2047 for x, y and z in version 2), in GL
// axis order (model y, z, x) as the frame is drawn. Empty for a frame the
// file does not hold.
FrameBounds FrameBoxOf(const TModel& model, int32_t frame);

// The step of a floor grid for a model of `size` units: 1, 2 or 5 times a
// power of ten, the smallest that makes `size` at most ten cells.
float GridSpacing(float size);

// A floor grid: lines every `spacing` units across x and z (GL axes) from
// `min` to `max`, at height `y`.
struct FloorGrid {
    bool empty = true;
    float y = 0;
    float spacing = 1;
    std::array<float, 2> min{}, max{};  // x, z; multiples of spacing
};
// The grid under a model whose frame 0 spans `bounds`: at its lowest point,
// its lines on multiples of the spacing (so one runs through the origin
// wherever it lies inside), reaching at least three quarters of the model's
// largest side from its middle on every side.
FloorGrid FloorGridUnder(const FrameBounds& bounds);

// The normals' length for a model whose frame 0 spans `bounds` and whose
// edges are `meanEdge` long on the average: a twentieth of its largest side,
// or half an edge where that is shorter, so that the lines of a dense model
// do not run into each other.
float NormalLineLength(const FrameBounds& bounds, float meanEdge);
// The axes' length from the origin: half the model's largest side.
float AxisLength(const FrameBounds& bounds);

// The strokes of the label of axis `axis` (0 x, 1 y, 2 z) as line ends in a
// box one unit high around (0, 0): x across, y up. Two points a stroke.
std::vector<std::array<float, 2>> AxisLabelStrokes(int axis);

// The camera: where the eye is in the model's own coordinates (GL axes,
// model units, as the model-view transform places the model), which tells
// the faces and normals turned towards it; and the direction towards it in
// the view (any length), which the axes' labels face.
struct AidCamera {
    std::array<float, 3> toEye{0, 0, 1};
    std::array<float, 3> eye{0, 0, 1000};
};

// Draws the aids of `aids` for frame `frame` of `model` (`t` of the way to
// frame `next`, as smooth playback draws it; t = 0 for the frame itself)
// under the current model-view transform, which places the model. The
// wireframe's lines lie on the faces when the model was drawn with its
// polygons offset (WireframeFaceOffset). Leaves 2D texturing enabled, the
// colour white, lines one pixel wide and depth testing on. Returns a box
// around what it drew (GL axes, model units); nothing at all for aids that
// are all off.
FrameBounds DrawInspectionAids(const InspectionAids& aids, const TModel& model, int32_t frame, int32_t next,
                               float t, const AidCamera& camera);

// Around the model's drawing while the wireframe is shown: its faces a
// little further from the eye than the lines of their edges. Nothing is
// asked of GL while it is hidden.
class WireframeFaceOffset {
public:
    explicit WireframeFaceOffset(bool wireframe);
    ~WireframeFaceOffset();
    WireframeFaceOffset(const WireframeFaceOffset&) = delete;
    WireframeFaceOffset& operator=(const WireframeFaceOffset&) = delete;

private:
    bool on_;
};
