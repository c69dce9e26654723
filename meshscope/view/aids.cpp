#include "meshscope/view/aids.h"

#include <GL/gl.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <unordered_map>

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
    std::vector<uint32_t> vertexOf;   // the model's vertex of each one sent
    size_t sent = 0;                  // how many vertices a frame sends

    // The edges of the frame's triangles, each once (two triangles that
    // share two vertices of the model share the edge between them): its
    // two ends as indices into a frame's arrays, and the three edges of
    // each triangle. Made on first use, for the triangles of `indices`.
    std::vector<uint32_t> edgeEnds;       // 2 an edge
    std::vector<uint32_t> triangleEdges;  // 3 a triangle
    bool edgesMade = false;

    void Measure(const TModel& model)
    {
        frame0 = {};
        firstSent.clear();
        vertexOf.clear();
        sent = 0;
        seen_.clear();
        edgeEnds.clear();
        triangleEdges.clear();
        edgesMade = false;
        edgeSum_ = 0;
        edgeCount_ = 0;
        WalkModelFrame(model, 0, *this);
    }

    void MakeEdges(const std::vector<uint32_t>& indices)
    {
        edgesMade = true;
        std::unordered_map<uint64_t, uint32_t> edges;
        edges.reserve(indices.size());
        triangleEdges.reserve(indices.size());
        for (size_t t = 0; t + 2 < indices.size(); t += 3) {
            for (int k = 0; k < 3; ++k) {
                const uint32_t a = indices[t + size_t(k)], b = indices[t + size_t((k + 1) % 3)];
                const uint64_t va = vertexOf[a], vb = vertexOf[b];
                const uint64_t key = va < vb ? va << 32 | vb : vb << 32 | va;
                const auto [at, added] = edges.try_emplace(key, uint32_t(edgeEnds.size() / 2));
                if (added)
                    edgeEnds.insert(edgeEnds.end(), {a, b});
                triangleEdges.push_back(at->second);
            }
        }
    }

    // The mean length of frame 0's edges, as its strips and fans join the
    // vertices (0 for a frame without triangles).
    float MeanEdge() const { return edgeCount_ ? float(edgeSum_ / double(edgeCount_)) : 0.0f; }

    void BeginList(bool fan, int32_t, uint32_t) override
    {
        fan_ = fan;
        inList_ = 0;
    }
    void EndList() override {}
    void Vertex(const WalkVertex& v) override
    {
        const float p[3] = {v.y, v.z, v.x};
        // A strip joins each vertex to the two before it; a fan to the one
        // before and to its first.
        if (inList_ >= 1)
            AddEdge(p, last_[0]);
        if (inList_ >= 2)
            AddEdge(p, fan_ ? first_ : last_[1]);
        if (inList_ == 0)
            std::copy_n(p, 3, first_.data());
        last_[1] = last_[0];
        std::copy_n(p, 3, last_[0].data());
        ++inList_;
        frame0.Add(p);
        // The walk only hands over indices inside the frame.
        const size_t index = static_cast<size_t>(v.index);
        vertexOf.push_back(static_cast<uint32_t>(index));
        if (index >= seen_.size())
            seen_.resize(index + 1, false);
        if (!seen_[index]) {
            seen_[index] = true;
            firstSent.push_back(static_cast<uint32_t>(sent));
        }
        ++sent;
    }

private:
    void AddEdge(const float* a, const std::array<float, 3>& b)
    {
        edgeSum_ += std::sqrt(double(a[0] - b[0]) * (a[0] - b[0]) + double(a[1] - b[1]) * (a[1] - b[1]) +
                              double(a[2] - b[2]) * (a[2] - b[2]));
        ++edgeCount_;
    }

    std::vector<bool> seen_;
    bool fan_ = false;
    size_t inList_ = 0;
    std::array<float, 3> first_{};
    std::array<std::array<float, 3>, 2> last_{};
    double edgeSum_ = 0;
    size_t edgeCount_ = 0;
};

ModelMeasure& MeasureOf(const TModel& model)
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

// The wireframe and the normals as one set of lines, drawn at once: each
// vertex they use sent once, whichever of them uses it. A line takes the
// colour of its second end (flat shading), so a vertex that ends an edge
// and starts a normal serves both.
class AidLines {
public:
    void Begin(size_t vertices)
    {
        slot_.assign(vertices, UINT32_MAX);
        points_.clear();
        colours_.clear();
        ends_.clear();
    }
    // The arrays' vertex `i` at `p`, as the second end of a line in `colour`
    // when it is one.
    uint32_t Vertex(size_t i, const float* p, const std::array<float, 3>& colour)
    {
        uint32_t& s = slot_[i];
        if (s == UINT32_MAX)
            s = Add(p, colour);
        return s;
    }
    uint32_t Add(const float* p, const std::array<float, 3>& colour)
    {
        points_.insert(points_.end(), p, p + 3);
        colours_.insert(colours_.end(), colour.begin(), colour.end());
        return uint32_t(points_.size() / 3 - 1);
    }
    void Line(uint32_t a, uint32_t b) { ends_.insert(ends_.end(), {a, b}); }
    size_t Lines() const { return ends_.size() / 2; }

    void Draw() const
    {
        if (ends_.empty())
            return;
        glShadeModel(GL_FLAT);
        // Tested against the model's depth, but leaving it as it is: nothing
        // drawn later needs the lines' own.
        glDepthMask(GL_FALSE);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        glVertexPointer(3, GL_FLOAT, 0, points_.data());
        glColorPointer(3, GL_FLOAT, 0, colours_.data());
        glDrawElements(GL_LINES, static_cast<GLsizei>(ends_.size()), GL_UNSIGNED_INT, ends_.data());
        glDisableClientState(GL_COLOR_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        glDepthMask(GL_TRUE);
        glShadeModel(GL_SMOOTH);
    }

private:
    std::vector<uint32_t> slot_;  // by vertex of the arrays: its place here
    std::vector<float> points_, colours_;
    std::vector<uint32_t> ends_;
};

size_t DrawEdgesAndNormals(const InspectionAids& aids, ModelMeasure& measure, const FrameArrays& arrays,
                           const float* positions, const float* normals, float normalLength, const AidCamera& camera)
{
    // The measure fits every frame of the model; a frame whose arrays it
    // does not fit draws neither.
    if (measure.sent != arrays.VertexCount() || arrays.VertexCount() == 0)
        return 0;
    const float* eye = camera.eye.data();
    static AidLines lines;
    lines.Begin(arrays.VertexCount());

    if (aids.wireframe && !arrays.indices.empty()) {
        if (!measure.edgesMade)
            measure.MakeEdges(arrays.indices);
        // The edges of the triangles that the scene draws (those turned away
        // from the eye are culled), each edge once. The model's faces were
        // pushed back a little as they were drawn, so the lines lie in front
        // of their own faces.
        static std::vector<uint8_t> shown;
        shown.assign(measure.edgeEnds.size() / 2, 0);
        const size_t triangles = std::min(arrays.indices.size() / 3, measure.triangleEdges.size() / 3);
        for (size_t t = 0; t < triangles; ++t) {
            const float* a = positions + 3 * size_t(arrays.indices[3 * t]);
            const float* b = positions + 3 * size_t(arrays.indices[3 * t + 1]);
            const float* c = positions + 3 * size_t(arrays.indices[3 * t + 2]);
            const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
            const float v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
            const float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
            // Counter-clockwise as seen from the eye: a back face.
            if (!(n[0] * (eye[0] - a[0]) + n[1] * (eye[1] - a[1]) + n[2] * (eye[2] - a[2]) < 0))
                continue;
            for (int k = 0; k < 3; ++k) {
                const uint32_t edge = measure.triangleEdges[3 * t + size_t(k)];
                if (shown[edge])
                    continue;
                shown[edge] = 1;
                const uint32_t from = measure.edgeEnds[2 * edge], to = measure.edgeEnds[2 * edge + 1];
                lines.Line(lines.Vertex(from, positions + 3 * size_t(from), kWireframeColour),
                           lines.Vertex(to, positions + 3 * size_t(to), kWireframeColour));
            }
        }
    }

    if (aids.normals) {
        // Each vertex of the model once, as long as its normal points to the
        // eye's side (the others stand on the model's far side, where its
        // faces hide them).
        for (uint32_t i : measure.firstSent) {
            const float* p = positions + 3 * size_t(i);
            const float* n = normals + 3 * size_t(i);
            if (!(n[0] * (eye[0] - p[0]) + n[1] * (eye[1] - p[1]) + n[2] * (eye[2] - p[2]) > 0))
                continue;
            const float tip[3] = {p[0] + n[0] * normalLength, p[1] + n[1] * normalLength, p[2] + n[2] * normalLength};
            lines.Line(lines.Vertex(i, p, kWireframeColour), lines.Add(tip, kNormalColour));
        }
    }
    lines.Draw();
    return lines.Lines();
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

float NormalLineLength(const FrameBounds& bounds, float meanEdge)
{
    const float size = LargestSide(bounds);
    const float longest = size > 0 && std::isfinite(size) ? size * 0.05f : 1.0f;
    return meanEdge > 0 && std::isfinite(meanEdge) ? std::min(longest, meanEdge * 0.5f) : longest;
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
    ModelMeasure& measure = MeasureOf(model);
    // The model's triangles go to the rasteriser before the aids are set
    // up: a software rasteriser (Mesa's llvmpipe) then draws them while the
    // lines are prepared, rather than holding both in one batch that costs
    // it more than twice as much.
    glFlush();
    // Opaque lines: neither blending nor the alpha test has anything to do,
    // and each costs the rasteriser work on every pixel.
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);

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
        const float normalLength = NormalLineLength(measure.frame0, measure.MeanEdge());
        const size_t lines = DrawEdgesAndNormals(aids, measure, arrays, positions, normals, normalLength, camera);
        if (aids.normals && lines > 0 && !drawn.empty)
            for (int k = 0; k < 3; ++k) {
                drawn.min[k] -= normalLength;
                drawn.max[k] += normalLength;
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
    glEnable(GL_ALPHA_TEST);
    glEnable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    return drawn;
}

WireframeFaceOffset::WireframeFaceOffset(bool wireframe) : on_(wireframe)
{
    if (!on_)
        return;
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.0f, 1.0f);
}

WireframeFaceOffset::~WireframeFaceOffset()
{
    if (on_)
        glDisable(GL_POLYGON_OFFSET_FILL);
}
