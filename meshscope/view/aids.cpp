#include "meshscope/view/aids.h"

#include <GL/gl.h>

#include <algorithm>
#include <bit>
#include <cmath>

#include "meshscope/model/framedraw.h"
#include "mvm/framewalk.h"
#include "platform/bytereader.h"

namespace {

// What the aids need of a model whatever frame is on show, worked out once
// per model: the box of frame 0 (the grid stands under it, and it sets the
// aids' sizes), and for each vertex of the model that the lists use the
// first place the drawing sends it (a vertex shared by several lists gets
// one normal line, not one a list).
class ModelMeasure : public FrameWalkVisitor {
public:
    FrameBounds frame0;
    std::vector<uint32_t> firstSent;  // indices into a frame's arrays
    size_t sent = 0;                  // how many vertices a frame sends

    void Measure(const TModel& model)
    {
        frame0 = {};
        firstSent.clear();
        sent = 0;
        seen_.clear();
        WalkModelFrame(model, 0, *this);
    }

    void BeginList(bool, int32_t, uint32_t) override {}
    void EndList() override {}
    void Vertex(const WalkVertex& v) override
    {
        const float p[3] = {v.y, v.z, v.x};
        for (int k = 0; k < 3; ++k) {
            if (frame0.empty || p[k] < frame0.min[k])
                frame0.min[k] = p[k];
            if (frame0.empty || p[k] > frame0.max[k])
                frame0.max[k] = p[k];
        }
        frame0.empty = false;
        // The walk only hands over indices inside the frame.
        const size_t index = static_cast<size_t>(v.index);
        if (index >= seen_.size())
            seen_.resize(index + 1, false);
        if (!seen_[index]) {
            seen_[index] = true;
            firstSent.push_back(static_cast<uint32_t>(sent));
        }
        ++sent;
    }

private:
    std::vector<bool> seen_;
};

const ModelMeasure& MeasureOf(const TModel& model)
{
    static ModelMeasure measure;
    static uint64_t serial = 0;
    if (model.serial == 0 || model.serial != serial) {
        measure.Measure(model);
        serial = model.serial;
    }
    return measure;
}

float LargestSide(const FrameBounds& b)
{
    if (b.empty)
        return 0;
    return std::max({b.max[0] - b.min[0], b.max[1] - b.min[1], b.max[2] - b.min[2]});
}

void Colour(const std::array<float, 3>& c) { glColor3f(c[0], c[1], c[2]); }

void Line(const float a[3], const float b[3])
{
    glVertex3f(a[0], a[1], a[2]);
    glVertex3f(b[0], b[1], b[2]);
}

void Grow(FrameBounds& box, const float p[3])
{
    for (int k = 0; k < 3; ++k) {
        if (box.empty || p[k] < box.min[k])
            box.min[k] = p[k];
        if (box.empty || p[k] > box.max[k])
            box.max[k] = p[k];
    }
    box.empty = false;
}

void DrawGrid(const FloorGrid& grid)
{
    Colour(kGridColour);
    glBegin(GL_LINES);
    // A count of steps rather than a float that adds up: no line is lost to
    // rounding, and the loop ends whatever the numbers are.
    for (int axis = 0; axis < 2; ++axis) {
        const int other = 1 - axis;
        const long steps = std::lround((grid.max[axis] - grid.min[axis]) / grid.spacing);
        for (long i = 0; i <= steps; ++i) {
            const float at = grid.min[axis] + float(i) * grid.spacing;
            float a[3], b[3];
            a[axis == 0 ? 0 : 2] = b[axis == 0 ? 0 : 2] = at;
            a[1] = b[1] = grid.y;
            a[other == 0 ? 0 : 2] = grid.min[other];
            b[other == 0 ? 0 : 2] = grid.max[other];
            Line(a, b);
        }
    }
    glEnd();
}

void DrawBox(const FrameBounds& box)
{
    Colour(kBoxColour);
    glBegin(GL_LINES);
    // The twelve edges: for each axis, the four edges along it.
    for (int along = 0; along < 3; ++along) {
        const int u = (along + 1) % 3, v = (along + 2) % 3;
        for (int corner = 0; corner < 4; ++corner) {
            float a[3], b[3];
            a[u] = b[u] = corner & 1 ? box.max[u] : box.min[u];
            a[v] = b[v] = corner & 2 ? box.max[v] : box.min[v];
            a[along] = box.min[along];
            b[along] = box.max[along];
            Line(a, b);
        }
    }
    glEnd();
}

// The camera's right and up directions in GL axes, as the scene's look-at
// (up +y) makes them.
void CameraAxes(const AidCamera& camera, float right[3], float up[3])
{
    const float* e = camera.toEye.data();
    const float length = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
    const float toEye[3] = {length > 0 ? e[0] / length : 0, length > 0 ? e[1] / length : 0,
                            length > 0 ? e[2] / length : 1};
    right[0] = toEye[2];
    right[1] = 0;
    right[2] = -toEye[0];
    const float across = std::hypot(right[0], right[2]);
    if (across < 1e-6f) {
        // Straight down or up, where the look-at has no up of its own.
        right[0] = 1;
        right[2] = 0;
    } else {
        right[0] /= across;
        right[2] /= across;
    }
    // right x (towards the scene)
    const float f[3] = {-toEye[0], -toEye[1], -toEye[2]};
    up[0] = right[1] * f[2] - right[2] * f[1];
    up[1] = right[2] * f[0] - right[0] * f[2];
    up[2] = right[0] * f[1] - right[1] * f[0];
}

// The axis of the model (0 x, 1 y, 2 z) as a GL axis: model y, z, x are
// drawn as GL x, y, z.
int GlAxisOf(int modelAxis) { return (modelAxis + 2) % 3; }

FrameBounds DrawAxes(float length, const AidCamera& camera)
{
    float right[3], up[3];
    CameraAxes(camera, right, up);
    const float letter = length * 0.12f;
    FrameBounds reach;
    glDisable(GL_DEPTH_TEST);
    glLineWidth(2.0f);
    glBegin(GL_LINES);
    for (int axis = 0; axis < 3; ++axis) {
        Colour(kAxisColours[size_t(axis)]);
        const int gl = GlAxisOf(axis);
        float origin[3] = {0, 0, 0}, tip[3] = {0, 0, 0}, middle[3] = {0, 0, 0};
        tip[gl] = length;
        middle[gl] = length + letter;
        Line(origin, tip);
        Grow(reach, tip);
        // The letter stands past the tip, facing the camera.
        for (const auto& end : AxisLabelStrokes(axis)) {
            float p[3];
            for (int k = 0; k < 3; ++k)
                p[k] = middle[k] + (right[k] * end[0] + up[k] * end[1]) * letter;
            glVertex3f(p[0], p[1], p[2]);
            Grow(reach, p);
        }
    }
    glEnd();
    glLineWidth(1.0f);
    glEnable(GL_DEPTH_TEST);
    Grow(reach, std::array<float, 3>{0, 0, 0}.data());
    return reach;
}

} // namespace

FrameBounds FrameBoxOf(const TModel& model, int32_t frame)
{
    FrameBounds box;
    if (frame < 0 || frame >= model.numFrames || model.frameSize < kFrameHeaderSize)
        return box;
    const uint64_t at = uint64_t(frame) * uint64_t(model.frameSize);
    if (at + uint64_t(kFrameHeaderSize) > model.frames.size())
        return box;
    const uint8_t* header = model.frames.data() + at;
    // The largest stored value of x, y and z.
    const float largest[3] = {model.version == 2 ? 2047.0f : 255.0f, model.version == 2 ? 1023.0f : 255.0f,
                              model.version == 2 ? 2047.0f : 255.0f};
    for (int axis = 0; axis < 3; ++axis) {
        const float scale = std::bit_cast<float>(GetU32(header + 4 * axis));
        const float translate = std::bit_cast<float>(GetU32(header + 12 + 4 * axis));
        const float low = translate, high = largest[axis] * scale + translate;
        const int gl = GlAxisOf(axis);
        box.min[gl] = std::min(low, high);
        box.max[gl] = std::max(low, high);
    }
    box.empty = false;
    return box;
}

float GridSpacing(float size)
{
    if (!(size > 0) || !std::isfinite(size))
        return 1;
    const float cell = size / 10;
    float power = std::pow(10.0f, std::floor(std::log10(cell)));
    for (int round = 0; round < 2; ++round) {
        for (float step : {1.0f, 2.0f, 5.0f})
            if (step * power >= cell * (1 - 1e-6f))
                return step * power;
        power *= 10;
    }
    return 10 * power;
}

FloorGrid FloorGridUnder(const FrameBounds& bounds)
{
    FloorGrid grid;
    const float size = LargestSide(bounds);
    if (bounds.empty || !std::isfinite(size))
        return grid;
    grid.spacing = GridSpacing(size);
    grid.y = bounds.min[1];
    const float reach = std::max(size, grid.spacing) * 0.75f;
    const int gl[2] = {0, 2};
    for (int k = 0; k < 2; ++k) {
        const float middle = (bounds.min[gl[k]] + bounds.max[gl[k]]) / 2;
        grid.min[size_t(k)] = std::floor((middle - reach) / grid.spacing) * grid.spacing;
        grid.max[size_t(k)] = std::ceil((middle + reach) / grid.spacing) * grid.spacing;
    }
    const bool finite = std::isfinite(grid.min[0]) && std::isfinite(grid.max[0]) && std::isfinite(grid.min[1]) &&
                        std::isfinite(grid.max[1]) && std::isfinite(grid.y);
    // Far from the origin a float may not hold the steps apart: no grid
    // rather than a grid of thousands of lines.
    constexpr float kMostLines = 200;
    grid.empty = !finite || (grid.max[0] - grid.min[0]) / grid.spacing > kMostLines ||
                 (grid.max[1] - grid.min[1]) / grid.spacing > kMostLines;
    return grid;
}

float NormalLineLength(const FrameBounds& bounds)
{
    const float size = LargestSide(bounds);
    return size > 0 && std::isfinite(size) ? size * 0.05f : 1.0f;
}

float AxisLength(const FrameBounds& bounds)
{
    const float size = LargestSide(bounds);
    return size > 0 && std::isfinite(size) ? size * 0.5f : 8.0f;
}

std::vector<std::array<float, 2>> AxisLabelStrokes(int axis)
{
    constexpr float w = 0.35f, h = 0.5f;
    switch (axis) {
    case 0:  // X
        return {{-w, -h}, {w, h}, {-w, h}, {w, -h}};
    case 1:  // Y
        return {{-w, h}, {0, 0}, {w, h}, {0, 0}, {0, 0}, {0, -h}};
    default:  // Z
        return {{-w, h}, {w, h}, {w, h}, {-w, -h}, {-w, -h}, {w, -h}};
    }
}

FrameBounds DrawInspectionAids(const InspectionAids& aids, const TModel& model, int32_t frame, int32_t next,
                               float t, const AidCamera& camera)
{
    FrameBounds drawn;
    if (!aids.Any() || !model.HasModel())
        return drawn;
    const ModelMeasure& measure = MeasureOf(model);
    glDisable(GL_TEXTURE_2D);

    if (aids.grid) {
        const FloorGrid grid = FloorGridUnder(measure.frame0);
        if (!grid.empty) {
            DrawGrid(grid);
            const float a[3] = {grid.min[0], grid.y, grid.min[1]}, b[3] = {grid.max[0], grid.y, grid.max[1]};
            Grow(drawn, a);
            Grow(drawn, b);
        }
    }

    if (aids.wireframe || aids.normals) {
        const FrameArrays& arrays = DrawingCache().Get(model, frame);
        const float* positions = arrays.positions.data();
        const float* normals = arrays.normals.data();
        static BlendedVertices between;
        if (t > 0 && next >= 0 && next < model.numFrames && next != frame) {
            const FrameArrays& to = DrawingCache().Get(model, next);
            if (InterpolateFrameArrays(arrays, to, std::min(t, 1.0f), between)) {
                positions = between.positions.data();
                normals = between.normals.data();
                drawn = Union(drawn, to.bounds);
            }
        }
        drawn = Union(drawn, arrays.bounds);
        if (aids.wireframe && !arrays.indices.empty()) {
            // The triangles again as lines, pulled a little towards the eye
            // so that they lie on their own faces; culled as the faces are.
            glEnableClientState(GL_VERTEX_ARRAY);
            glVertexPointer(3, GL_FLOAT, 0, positions);
            Colour(kWireframeColour);
            glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
            glEnable(GL_POLYGON_OFFSET_LINE);
            glPolygonOffset(-1.0f, -1.0f);
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(arrays.indices.size()), GL_UNSIGNED_INT,
                           arrays.indices.data());
            glDisable(GL_POLYGON_OFFSET_LINE);
            glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
            glDisableClientState(GL_VERTEX_ARRAY);
        }
        if (aids.normals && arrays.VertexCount() > 0) {
            const float length = NormalLineLength(measure.frame0);
            static std::vector<float> lines;
            lines.clear();
            auto add = [&](size_t i) {
                const float* p = positions + 3 * i;
                const float* n = normals + 3 * i;
                lines.insert(lines.end(), {p[0], p[1], p[2], p[0] + n[0] * length, p[1] + n[1] * length,
                                           p[2] + n[2] * length});
            };
            // Each vertex of the model once; should the measure not fit this
            // frame's arrays, every vertex sent.
            if (measure.sent == arrays.VertexCount()) {
                lines.reserve(measure.firstSent.size() * 6);
                for (uint32_t i : measure.firstSent)
                    add(i);
            } else {
                lines.reserve(arrays.VertexCount() * 6);
                for (size_t i = 0; i < arrays.VertexCount(); ++i)
                    add(i);
            }
            glEnableClientState(GL_VERTEX_ARRAY);
            glVertexPointer(3, GL_FLOAT, 0, lines.data());
            Colour(kNormalColour);
            glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(lines.size() / 3));
            glDisableClientState(GL_VERTEX_ARRAY);
            if (!drawn.empty)
                for (int k = 0; k < 3; ++k) {
                    drawn.min[k] -= length;
                    drawn.max[k] += length;
                }
        }
    }

    if (aids.box) {
        const FrameBounds box = FrameBoxOf(model, frame);
        if (!box.empty) {
            DrawBox(box);
            drawn = Union(drawn, box);
        }
    }

    // Last, over everything: the origin may lie inside the model.
    if (aids.axes)
        drawn = Union(drawn, DrawAxes(AxisLength(measure.frame0), camera));

    glColor4ub(255, 255, 255, 255);
    glEnable(GL_TEXTURE_2D);
    return drawn;
}
