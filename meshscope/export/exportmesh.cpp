#include "meshscope/export/exportmesh.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>
#include <new>
#include <tuple>

#include "platform/ioerror.h"
#include "mvm/framewalk.h"

namespace {

constexpr uint64_t kLargestExportData = 0xFFFFFFFFull;

// The primitive a list's slot goes into: its own slot, or the one without
// texture for a slot the drawing does not look up.
int32_t PrimitiveSlot(int32_t slot) { return slot >= 0 && slot < kSkinSlots ? slot : kNoSkinSlot; }

// One exported vertex is one model vertex with one pair of texture
// coordinates, so a vertex that lists use with different s, t is split.
// The coordinates compare by their bits: the export keeps them exactly.
using VertexKey = std::tuple<int32_t, uint32_t, uint32_t>;

struct PrimitiveBuild {
    std::map<VertexKey, uint32_t> ids;
    std::vector<int32_t> modelVertex;
    std::vector<float> texCoords;
    std::vector<uint32_t> indices;
};

// Gathers the lists' triangles from one walk. Every visit is remembered as
// (primitive, vertex), so that the walks of the other frames, which visit the
// same vertices in the same order, can fill in their positions.
class TopologyVisitor : public FrameWalkVisitor {
public:
    std::map<int32_t, PrimitiveBuild> primitives;
    std::vector<std::pair<int32_t, uint32_t>> visits;

    void BeginList(bool fan, int32_t slot, uint32_t) override
    {
        fan_ = fan;
        slot_ = PrimitiveSlot(slot);
        list_.clear();
    }
    void Vertex(const WalkVertex& v) override
    {
        PrimitiveBuild& p = primitives[slot_];
        const VertexKey key{v.index, std::bit_cast<uint32_t>(v.s), std::bit_cast<uint32_t>(v.t)};
        auto [it, added] = p.ids.try_emplace(key, static_cast<uint32_t>(p.modelVertex.size()));
        if (added) {
            p.modelVertex.push_back(v.index);
            p.texCoords.push_back(v.s);
            p.texCoords.push_back(v.t);
        }
        list_.push_back(it->second);
        visits.emplace_back(slot_, it->second);
    }
    void EndList() override
    {
        if (list_.size() < 3)
            return;
        std::vector<uint32_t>& out = primitives[slot_].indices;
        // GL's triangles of a strip alternate their order so that all of them
        // turn the same way; a fan's share the first vertex. Each triangle is
        // written turned round (a, c, b): the view culls GL's front faces, so
        // the faces it shows are the clockwise ones.
        for (size_t i = 0; i + 2 < list_.size(); ++i) {
            uint32_t a, b, c;
            if (fan_) {
                a = list_[0], b = list_[i + 1], c = list_[i + 2];
            } else if (i % 2 == 0) {
                a = list_[i], b = list_[i + 1], c = list_[i + 2];
            } else {
                a = list_[i + 1], b = list_[i], c = list_[i + 2];
            }
            out.insert(out.end(), {a, c, b});
        }
    }

private:
    bool fan_ = false;
    int32_t slot_ = kNoSkinSlot;
    std::vector<uint32_t> list_;
};

// Fills one frame's arrays: visit k is the vertex visits[k] of the topology.
class FrameVisitor : public FrameWalkVisitor {
public:
    FrameVisitor(const std::vector<uint32_t>& visitVertex, ExportFrame& frame) : visitVertex_(visitVertex), frame_(frame) {}

    size_t Visits() const { return next_; }

    void BeginList(bool, int32_t, uint32_t) override {}
    void Vertex(const WalkVertex& v) override
    {
        if (next_ >= visitVertex_.size())
            RaiseReadBeyondEnd();  // the frames disagree: cannot happen with one frame size
        const size_t at = size_t(visitVertex_[next_++]) * 3;
        frame_.positions[at] = v.y;
        frame_.positions[at + 1] = v.z;
        frame_.positions[at + 2] = v.x;
        frame_.normals[at] = v.normal[1];
        frame_.normals[at + 1] = v.normal[2];
        frame_.normals[at + 2] = v.normal[0];
    }
    void EndList() override {}

private:
    const std::vector<uint32_t>& visitVertex_;
    ExportFrame& frame_;
    size_t next_ = 0;
};

bool AllFinite(const std::vector<float>& values)
{
    for (float v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}

} // namespace

size_t ExportMesh::TriangleCount() const
{
    size_t n = 0;
    for (const auto& p : primitives)
        n += p.indices.size() / 3;
    return n;
}

std::vector<int32_t> AllFrames(const TModel& model)
{
    std::vector<int32_t> frames;
    for (int32_t i = 0; i < model.numFrames; ++i)
        frames.push_back(i);
    return frames;
}

ExportMesh BuildExportMesh(const TModel& model, const std::vector<int32_t>& frames)
{
    if (!model.HasModel() || model.numFrames <= 0 || frames.empty())
        throw QorError("The model has no frames");
    for (int32_t f : frames)
        if (f < 0 || f >= model.numFrames)
            throw QorError("Frame " + std::to_string(f) + " is not in the model");

    ExportMesh mesh;
    RaiseOutOfMemoryFrom([&] {
        TopologyVisitor topology;
        WalkModelFrame(model, frames.front(), topology);

        // Primitives in slot order; the one without texture (-1) sorts first
        // in the map and goes last.
        std::map<int32_t, uint32_t> firstVertex;
        for (auto& [slot, build] : topology.primitives) {
            if (build.indices.empty())
                continue;
            ExportPrimitive p;
            p.slot = slot;
            p.modelVertex = std::move(build.modelVertex);
            p.texCoords = std::move(build.texCoords);
            p.indices = std::move(build.indices);
            p.vertexCount = static_cast<uint32_t>(p.modelVertex.size());
            mesh.primitives.push_back(std::move(p));
        }
        if (!mesh.primitives.empty() && mesh.primitives.front().slot == kNoSkinSlot)
            std::rotate(mesh.primitives.begin(), mesh.primitives.begin() + 1, mesh.primitives.end());
        if (mesh.primitives.empty())
            throw QorError("The model has no triangles to export");

        // A primitive whose vertices no triangle uses (its lists were all too
        // short) was left out; its visits point nowhere and are not filled.
        constexpr uint32_t kUnused = 0xFFFFFFFFu;
        for (auto& p : mesh.primitives) {
            p.firstVertex = mesh.vertexCount;
            firstVertex[p.slot] = p.firstVertex;
            mesh.vertexCount += p.vertexCount;
            if (!AllFinite(p.texCoords))
                throw QorError("The model holds a texture coordinate that is not a finite number");
        }
        std::vector<uint32_t> visitVertex;
        visitVertex.reserve(topology.visits.size());
        for (auto [slot, id] : topology.visits) {
            auto it = firstVertex.find(slot);
            visitVertex.push_back(it == firstVertex.end() ? kUnused : it->second + id);
        }

        // Positions and normals of every frame are held at once; what no export
        // file could hold (a glTF buffer has 32-bit lengths) is refused before
        // anything is allocated.
        if (uint64_t(frames.size()) * (uint64_t(mesh.vertexCount) + 1) * 24 > kLargestExportData)
            throw QorError("The model is too large to export");

        // A visit to a left-out primitive writes into a spare slot at the end.
        const size_t floats = (size_t(mesh.vertexCount) + 1) * 3;
        for (auto& v : visitVertex)
            if (v == kUnused)
                v = mesh.vertexCount;
        for (int32_t number : frames) {
            ExportFrame frame;
            frame.number = number;
            frame.name = FrameName(model, number);
            frame.positions.assign(floats, 0.0f);
            frame.normals.assign(floats, 0.0f);
            FrameVisitor visitor(visitVertex, frame);
            WalkModelFrame(model, number, visitor);
            if (visitor.Visits() != visitVertex.size())
                RaiseReadBeyondEnd();
            frame.positions.resize(floats - 3);
            frame.normals.resize(floats - 3);
            if (!AllFinite(frame.positions))
                throw QorError("Frame " + std::to_string(number) + " holds a position that is not a finite number");
            mesh.frames.push_back(std::move(frame));
        }
    });
    return mesh;
}

std::string Latin1ToUtf8(const std::string& latin1)
{
    std::string out;
    out.reserve(latin1.size());
    for (unsigned char c : latin1) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}
