// One frame decoded once into flat arrays, ready for OpenGL 1.1 vertex
// arrays: what the frame walk hands over, vertex by vertex, kept instead of
// being sent call by call. No OpenGL here, so decoding, interpolation and
// the cache are tested without a display.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <vector>

#include "mvm/models.h"

// One command list as the walk expanded it: `count` vertices from `first`.
struct FrameArrayList {
    bool fan = false;
    int32_t slot = 0;  // as stored; the texture is looked up when drawing
    uint32_t first = 0;
    uint32_t count = 0;
};

// Consecutive lists that name the same slot, as independent triangles (three
// indexes each) in the order OpenGL forms them from the strips and fans.
struct FrameTriangleRun {
    int32_t slot = 0;
    uint32_t firstIndex = 0;
    uint32_t indexCount = 0;
};

// The smallest box around the vertices that the lists use (GL axis order).
struct FrameBounds {
    bool empty = true;
    float min[3] = {0, 0, 0};
    float max[3] = {0, 0, 0};

    // Grows the box to hold the point p (x, y, z).
    void Add(const float* p)
    {
        for (int k = 0; k < 3; ++k) {
            if (empty || p[k] < min[k])
                min[k] = p[k];
            if (empty || p[k] > max[k])
                max[k] = p[k];
        }
        empty = false;
    }
};

struct FrameArrays {
    // Per vertex, in GL axis order (model y, z, x), as DrawModelFrame sends them.
    std::vector<float> positions;  // 3 a vertex
    std::vector<float> normals;    // 3 a vertex
    std::vector<float> colours;    // 3 a vertex, the shade in each
    std::vector<float> texCoords;  // 2 a vertex
    std::vector<FrameArrayList> lists;
    std::vector<uint32_t> indices;
    std::vector<FrameTriangleRun> runs;
    FrameBounds bounds;

    size_t VertexCount() const { return positions.size() / 3; }
    size_t Bytes() const;
    void Clear();
};

// Decodes frame `frame` through the frame walk (which alone decides what is
// drawn: skipped vertices, slots, normals past the table). A frame the walk
// does not draw gives no lists.
void DecodeFrameArrays(const TModel& model, int32_t frame, FrameArrays& out);

// Positions, normals and shades between two frames; texture coordinates and
// lists are those of the frames themselves.
struct BlendedVertices {
    std::vector<float> positions;
    std::vector<float> normals;
    std::vector<float> colours;
};

// `out` := `a` + (`b` - `a`) x t, per value. Two frames of one model always
// share their lists (the walk skips the same vertices in every frame); false,
// and `out` a copy of `a`'s values, when the two do not.
bool InterpolateFrameArrays(const FrameArrays& a, const FrameArrays& b, float t, BlendedVertices& out);

FrameBounds BoundsOf(const FrameArrays& arrays);
// The box around both.
FrameBounds Union(const FrameBounds& a, const FrameBounds& b);

// Decoded frames of the model on show, kept so that a frame is decoded once
// and then drawn from its arrays at every paint. A model is known by its
// serial; frames of an earlier model are dropped when another one is asked
// for. At most `budgetBytes` are kept (but always the last two frames asked
// for, which smooth playback draws between).
class FrameArrayCache {
public:
    explicit FrameArrayCache(size_t budgetBytes = size_t(64) << 20) : budget_(budgetBytes) {}

    // The arrays of `frame` (empty lists for a frame that is not drawn). The
    // reference stays good until the second Get after it.
    const FrameArrays& Get(const TModel& model, int32_t frame);
    void Clear();
    size_t Frames() const { return entries_.size(); }
    size_t Decodes() const { return decodes_; }

private:
    struct Entry {
        int32_t frame;
        FrameArrays arrays;
    };
    size_t budget_;
    uint64_t serial_ = 0;
    size_t bytes_ = 0;
    size_t decodes_ = 0;
    std::list<Entry> entries_;  // most recently used first
    FrameArrays uncached_[2];  // taken in turn, so two frames can be held at once
    int nextUncached_ = 0;
};
