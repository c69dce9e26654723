/*
 * Decodes one frame of a model and replays its GL command lists to a visitor. WalkModelFrame first
 * checks that the frame lies inside the buffer, then reads the lists word by word, asks
 * ListTexture for each list's texture and unpacks the vertices the list refers to. The visitor
 * gets BeginList, a Vertex call per usable index, then EndList.
 */
#include "mvm/framewalk.h"

#include <bit>

#include "platform/bytereader.h"
#include "mvm/normals.h"

namespace {

// Entry 5 of the normal table is (0, 0, 1), the model's up direction.
constexpr int kFallbackNormal = 5;

float FloatAt(const uint8_t* p) { return std::bit_cast<float>(GetU32(p)); }

} // namespace

// For example, 0x00200801 unpacks to (1, 1, 1). y has only 10 bits, so it reaches 1023 while x and
// z reach 2047.
UnpackedVertex UnpackVertex(uint32_t word)
{
    return {static_cast<int32_t>(word >> 21), static_cast<int32_t>((word >> 11) & 0x3FFu),
            static_cast<int32_t>(word & 0x7FFu)};
}

uint32_t ListTexture(const TModel& model, int32_t slot, int32_t currentSkin)
{
    if (slot < 0 || slot >= kSkinSlots)
        return 0;
    if (slot == 0 && currentSkin > 0 && currentSkin < kSkinSlots) {
        const uint32_t chosen = model.skinTextures[static_cast<size_t>(currentSkin)];
        if (chosen != 0)
            return chosen;
    }
    return model.skinTextures[static_cast<size_t>(slot)];
}

int WalkModelFrame(const TModel& model, int32_t frame, FrameWalkVisitor& visitor, int32_t currentSkin)
{
    if (frame < 0 || frame >= model.numFrames || model.frameSize < kFrameHeaderSize)
        return 0;
    // Both factors are below 2^31, so the 64-bit product cannot overflow before the range check.
    const uint64_t frameSize = static_cast<uint64_t>(model.frameSize);
    const uint64_t frameStart = static_cast<uint64_t>(frame) * frameSize;
    if (frameStart + frameSize > model.frames.size())
        return 0;

    const uint8_t* base = model.frames.data() + frameStart;
    const float scale[3] = {FloatAt(base), FloatAt(base + 4), FloatAt(base + 8)};
    const float translate[3] = {FloatAt(base + 12), FloatAt(base + 16), FloatAt(base + 20)};
    const uint8_t* vertices = base + kFrameHeaderSize;
    const bool packed = model.version != 1;
    const uint64_t vertexSize = packed ? 5 : 4;
    // The count comes from the frame's own bytes, not from the header: version 1 with frameSize 52
    // gives (52 - 40) / 4 = 3 vertices.
    const uint64_t numVertices = (frameSize - kFrameHeaderSize) / vertexSize;

    const int32_t* words = model.glCommands.data();
    const uint64_t numWords = model.glCommands.size();
    uint64_t pos = 0;
    int lists = 0;
    while (pos < numWords && words[pos] != 0) {
        // Widened first so that negating the smallest int32 value is defined.
        const int64_t count = words[pos];
        const uint64_t n = static_cast<uint64_t>(count < 0 ? -count : count);
        // The first test keeps the unsigned subtraction in the second from wrapping. With 12 words
        // left, (12 - 3) / 3 = 3 vertices fit, so a count of 4 ends the walk.
        if (numWords - pos < 3 || (numWords - pos - 3) / 3 < n)
            break;
        const int32_t slot = words[pos + 1];
        const uint32_t texture = ListTexture(model, slot, currentSkin);
        pos += 3;

        visitor.BeginList(count < 0, slot, texture);
        // The step sits in the loop header so that a skipped vertex still advances pos.
        for (uint64_t k = 0; k < n; ++k, pos += 3) {
            const int32_t index = words[pos];
            if (index < 0 || static_cast<uint64_t>(index) >= numVertices)
                continue;
            const uint8_t* v = vertices + static_cast<uint64_t>(index) * vertexSize;
            UnpackedVertex p = packed ? UnpackVertex(GetU32(v)) : UnpackedVertex{v[0], v[1], v[2]};
            const uint8_t normal = v[vertexSize - 1];

            WalkVertex out;
            out.index = index;
            out.s = std::bit_cast<float>(words[pos + 1]);
            out.t = std::bit_cast<float>(words[pos + 2]);
            out.x = static_cast<float>(p.x) * scale[0] + translate[0];
            out.y = static_cast<float>(p.y) * scale[1] + translate[1];
            out.z = static_cast<float>(p.z) * scale[2] + translate[2];
            out.normalIndex = normal;
            out.normal = VertexNormals[normal < kNumVertexNormals ? normal : kFallbackNormal];
            out.shade = ShadeDots[0][normal];
            visitor.Vertex(out);
        }
        visitor.EndList();
        ++lists;
    }
    return lists;
}
