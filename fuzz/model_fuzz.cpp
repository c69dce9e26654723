// The model loader on arbitrary bytes, then the frame walk over what it
// loaded (and the arrays decoded from it, with the interpolation between two
// frames); and the frame walk over a record whose counts and buffers come
// straight from the input, so the walk's own bounds checks meet lying values
// that the loader would have refused. `qormvm check` and `info` have a
// target of their own (modelcheck_fuzz), as they cost several times the load.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "fuzz/fuzzsupport.h"
#include "mvm/framearrays.h"
#include "mvm/framewalk.h"
#include "mvm/models.h"
#include "platform/ioerror.h"

namespace {

class SumVisitor : public FrameWalkVisitor {
public:
    void BeginList(bool fan, int32_t slot, uint32_t texture) override { sum += fan + texture + static_cast<uint32_t>(slot); }
    void Vertex(const WalkVertex& v) override { sum += v.x + v.y + v.z + v.s + v.t + v.shade + v.normal[0] + v.normal[1] + v.normal[2]; }
    void EndList() override { ++sum; }
    double sum = 0;
};

int32_t TakeI32(std::span<const uint8_t>& in)
{
    int32_t v = 0;
    if (in.size() >= 4) {
        std::memcpy(&v, in.data(), 4);
        in = in.subspan(4);
    }
    return v;
}

void WalkLoaded(std::span<const uint8_t> data)
{
    TModel m;
    try {
        LoadModelFromBytes(m, data);
    } catch (const QorError&) {
        if (m.HasModel())
            __builtin_trap();  // a failed load must leave nothing behind
        return;
    }
    SumVisitor v;
    for (int i = 0; i < m.numSkins && i < 40; ++i)
        v.sum += SkinName(m, i).size();
    for (int32_t f : {0, 1, m.numFrames - 1, m.numFrames, -1}) {
        v.sum += FrameName(m, f).size();
        WalkModelFrame(m, f, v, 1);
    }
    FrameArrays a, b;
    DecodeFrameArrays(m, 0, a);
    DecodeFrameArrays(m, m.numFrames - 1, b);
    // Every index of a triangle names a decoded vertex.
    for (uint32_t i : a.indices)
        if (i >= a.VertexCount())
            __builtin_trap();
    BlendedVertices between;
    InterpolateFrameArrays(a, b, 0.5f, between);
    v.sum += between.positions.empty() ? 0 : between.positions.front();
}

void WalkForged(std::span<const uint8_t> in)
{
    TModel m;
    m.version = TakeI32(in) & 3;
    m.numFrames = TakeI32(in);
    m.frameSize = TakeI32(in);
    const int32_t frame = TakeI32(in);
    const size_t split = in.empty() ? 0 : static_cast<size_t>(static_cast<uint32_t>(TakeI32(in))) % (in.size() + 1);
    m.frames.assign(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(split));
    auto rest = in.subspan(split);
    m.glCommands.resize(rest.size() / 4);
    if (!m.glCommands.empty())
        std::memcpy(m.glCommands.data(), rest.data(), m.glCommands.size() * 4);
    m.skinTextures.fill(1);
    SumVisitor v;
    WalkModelFrame(m, frame, v);
    WalkModelFrame(m, 0, v);
    FrameArrays a;
    DecodeFrameArrays(m, frame, a);
    for (uint32_t i : a.indices)
        if (i >= a.VertexCount())
            __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QuietNotices();
    std::span<const uint8_t> bytes(data, size);
    WalkLoaded(bytes);
    WalkForged(bytes);
    return 0;
}
