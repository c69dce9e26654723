/*
 * Decodes one model frame into flat vertex arrays, blends two decoded frames and caches the
 * results. The frame walk drives ArrayVisitor, which appends vertices list by list.
 * BuildTriangleRuns then turns the finished lists into triangle indices, and the bounds are taken
 * from the stored positions. FrameArrayCache::Get runs this decode on a miss and returns a
 * reference into its own storage, so later calls decide how long that reference lasts.
 */
#include "mvm/framearrays.h"

#include <algorithm>

#include "mvm/framewalk.h"

namespace {

class ArrayVisitor : public FrameWalkVisitor {
public:
    explicit ArrayVisitor(FrameArrays& out) : out_(out) {}

    void BeginList(bool fan, int32_t slot, uint32_t) override
    {
        FrameArrayList list;
        list.fan = fan;
        list.slot = slot;
        // Vertices already stored come before this list, so lists lie end to end; `count` starts
        // at 0 and grows in Vertex.
        list.first = static_cast<uint32_t>(out_.VertexCount());
        out_.lists.push_back(list);
    }
    void Vertex(const WalkVertex& v) override
    {
        // The axis turn of the immediate-mode drawing: model y, z, x.
        out_.positions.insert(out_.positions.end(), {v.y, v.z, v.x});
        out_.normals.insert(out_.normals.end(), {v.normal[1], v.normal[2], v.normal[0]});
        out_.colours.insert(out_.colours.end(), {v.shade, v.shade, v.shade});
        out_.texCoords.insert(out_.texCoords.end(), {v.s, v.t});
        // Counts towards the list opened last, so a BeginList has to come before the first vertex.
        ++out_.lists.back().count;
    }
    void EndList() override {}

private:
    FrameArrays& out_;
};

// Strips and fans as independent triangles, each with its vertices in the
// order OpenGL itself uses for that triangle of the strip or fan (odd strip
// triangles swap their first two), so that winding, culling and the
// rasteriser's arithmetic are those of the lists drawn one by one.
void BuildTriangleRuns(FrameArrays& a)
{
    a.indices.clear();
    a.runs.clear();
    for (const FrameArrayList& list : a.lists) {
        // Too short for a triangle. Skipping it before a run is opened avoids empty runs and lets
        // equal slots on either side of it join.
        if (list.count < 3)
            continue;
        // Only neighbouring lists merge: slots 1, 1, 2, 1 give three runs, which keeps the drawing
        // order.
        if (a.runs.empty() || a.runs.back().slot != list.slot) {
            FrameTriangleRun run;
            run.slot = list.slot;
            run.firstIndex = static_cast<uint32_t>(a.indices.size());
            a.runs.push_back(run);
        }
        const uint32_t f = list.first;
        // With f = 10 and 5 vertices, a strip gives (10,11,12), (12,11,13), (12,13,14) and a fan
        // (10,11,12), (10,12,13), (10,13,14).
        for (uint32_t i = 0; i + 2 < list.count; ++i) {
            if (list.fan)
                a.indices.insert(a.indices.end(), {f, f + i + 1, f + i + 2});
            else if (i % 2 == 0)
                a.indices.insert(a.indices.end(), {f + i, f + i + 1, f + i + 2});
            else
                a.indices.insert(a.indices.end(), {f + i + 1, f + i, f + i + 2});
        }
        a.runs.back().indexCount = static_cast<uint32_t>(a.indices.size()) - a.runs.back().firstIndex;
    }
}

} // namespace

size_t FrameArrays::Bytes() const
{
    // Capacity, not size, because the cache budget is about memory held.
    return (positions.capacity() + normals.capacity() + colours.capacity() + texCoords.capacity()) * sizeof(float) +
           lists.capacity() * sizeof(FrameArrayList) + indices.capacity() * sizeof(uint32_t) +
           runs.capacity() * sizeof(FrameTriangleRun) + sizeof(FrameArrays);
}

void FrameArrays::Clear()
{
    positions.clear();
    normals.clear();
    colours.clear();
    texCoords.clear();
    lists.clear();
    indices.clear();
    runs.clear();
    bounds = {};
}

void DecodeFrameArrays(const TModel& model, int32_t frame, FrameArrays& out)
{
    // The visitor only appends, so leftovers would stay in the arrays and shift each list's
    // `first`.
    out.Clear();
    ArrayVisitor visitor(out);
    WalkModelFrame(model, frame, visitor);
    BuildTriangleRuns(out);
    out.bounds = BoundsOf(out);
}

bool InterpolateFrameArrays(const FrameArrays& a, const FrameArrays& b, float t, BlendedVertices& out)
{
    // The size checks guard `mix` and std::equal, which both index the second range by the length
    // of the first. Indices are built from the lists alone, so equal lists mean either frame's
    // indices fit the blend.
    const bool same = a.positions.size() == b.positions.size() && a.lists.size() == b.lists.size() &&
                      std::equal(a.lists.begin(), a.lists.end(), b.lists.begin(),
                                 [](const FrameArrayList& x, const FrameArrayList& y) {
                                     return x.fan == y.fan && x.slot == y.slot && x.first == y.first &&
                                            x.count == y.count;
                                 });
    if (!same) {
        out.positions = a.positions;
        out.normals = a.normals;
        out.colours = a.colours;
        return false;
    }
    // From 2 to 6 at t = 0.25 gives 3; t is not clamped, so values outside 0..1 extrapolate.
    auto mix = [t](const std::vector<float>& from, const std::vector<float>& to, std::vector<float>& result) {
        result.resize(from.size());
        for (size_t i = 0; i < from.size(); ++i)
            result[i] = from[i] + (to[i] - from[i]) * t;
    };
    mix(a.positions, b.positions, out.positions);
    mix(a.normals, b.normals, out.normals);
    mix(a.colours, b.colours, out.colours);
    return true;
}

FrameBounds BoundsOf(const FrameArrays& arrays)
{
    FrameBounds box;
    const size_t n = arrays.VertexCount();
    for (size_t i = 0; i < n; ++i)
        box.Add(arrays.positions.data() + 3 * i);
    return box;
}

FrameBounds Union(const FrameBounds& a, const FrameBounds& b)
{
    // An empty box still holds zeros, which would pull the origin into the result.
    if (a.empty)
        return b;
    if (b.empty)
        return a;
    FrameBounds box = a;
    for (int k = 0; k < 3; ++k) {
        box.min[k] = std::min(a.min[k], b.min[k]);
        box.max[k] = std::max(a.max[k], b.max[k]);
    }
    return box;
}

const FrameArrays& FrameArrayCache::Get(const TModel& model, int32_t frame)
{
    if (model.serial == 0) {
        // A record that was never loaded has no identity to cache under.
        ++decodes_;
        // The two slots alternate, so the previous call's arrays survive this one.
        FrameArrays& arrays = uncached_[nextUncached_];
        nextUncached_ = 1 - nextUncached_;
        DecodeFrameArrays(model, frame, arrays);
        return arrays;
    }
    if (model.serial != serial_) {
        // Clear zeroes `serial_`, so the new serial is set after it.
        Clear();
        serial_ = model.serial;
    }
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->frame == frame) {
            // Splicing relinks the node without moving its arrays, so references to them stay
            // valid.
            entries_.splice(entries_.begin(), entries_, it);
            return entries_.front().arrays;
        }
    }
    entries_.push_front(Entry{frame, {}});
    DecodeFrameArrays(model, frame, entries_.front().arrays);
    ++decodes_;
    // Measured after decoding, when the vectors have their final capacity; eviction later
    // subtracts the same figure.
    bytes_ += entries_.front().arrays.Bytes();
    // With a budget of 64 and frames of 40, a third frame makes 120; one eviction leaves 80, and
    // the loop stops at two entries though still over budget.
    while (bytes_ > budget_ && entries_.size() > 2) {
        bytes_ -= entries_.back().arrays.Bytes();
        entries_.pop_back();
    }
    return entries_.front().arrays;
}

void FrameArrayCache::Clear()
{
    entries_.clear();
    bytes_ = 0;
    serial_ = 0;
}
