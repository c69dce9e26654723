// demo.mvm: a five-pointed star with a diamond head on top, ten frames
// "walk01".."walk10" in which the star turns one point's width, the head
// turns the other way and the whole figure bobs, so that the animation loops
// without a jump. The star uses skin 0 (body), the head skin 1 (head); the
// caps and the head are fans, the star's edge is a strip.
//
// Faces are wound clockwise as seen from outside, since the view culls the
// counter-clockwise (front) faces.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "platform/bytereader.h"
#include "platform/fileio.h"
#include "tools/demo.h"
#include "viewer/model/normals.h"

namespace {

constexpr int kFrames = 10;
constexpr int kPoints = 5;               // star points
constexpr int kRim = 2 * kPoints;        // outer and inner rim corners
constexpr int kHeadSides = 4;
// About 56 units across and 57 high with the bob, centred on the origin.
constexpr float kOuterRadius = 28.f, kInnerRadius = 11.5f;
constexpr float kBodyBottom = -23.f, kBodyTop = -10.f;
constexpr float kHeadRadius = 11.f, kHeadBottom = -10.f, kHeadMiddle = 8.f, kHeadTop = 26.f;
constexpr float kBob = 4.f;

struct Vec {
    float x, y, z;
};

Vec Normalized(Vec v)
{
    float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return len > 0 ? Vec{v.x / len, v.y / len, v.z / len} : Vec{0, 0, 1};
}

uint8_t NearestNormal(Vec n)
{
    n = Normalized(n);
    int best = 0;
    float bestDot = -2;
    for (int i = 0; i < kNumVertexNormals; ++i) {
        float d = n.x * VertexNormals[i][0] + n.y * VertexNormals[i][1] + n.z * VertexNormals[i][2];
        if (d > bestDot) {
            bestDot = d;
            best = i;
        }
    }
    return static_cast<uint8_t>(best);
}

struct DemoVertex {
    Vec position;
    Vec normal;
};

// Vertex layout of every frame.
enum : int {
    kTopCentre = 0,
    kBottomCentre = 1,
    kTopCap = 2,                        // kRim vertices, normal up
    kBottomCap = kTopCap + kRim,        // kRim vertices, normal down
    kSideTop = kBottomCap + kRim,       // kRim vertices, normal outwards
    kSideBottom = kSideTop + kRim,      // kRim vertices, normal outwards
    kHeadApex = kSideBottom + kRim,
    kHeadFoot = kHeadApex + 1,
    kHeadRing = kHeadFoot + 1,          // kHeadSides vertices
    kNumVertices = kHeadRing + kHeadSides,
};

float RimRadius(int corner) { return corner % 2 == 0 ? kOuterRadius : kInnerRadius; }

std::vector<DemoVertex> FrameVertices(int frame)
{
    const float phase = static_cast<float>(frame) / kFrames;
    const float bodyTurn = phase * 2 * std::numbers::pi_v<float> / kPoints;
    const float headTurn = -phase * 2 * std::numbers::pi_v<float> / kHeadSides;
    const float lift = kBob * std::sin(phase * 2 * std::numbers::pi_v<float>);

    std::vector<DemoVertex> v(kNumVertices);
    v[kTopCentre] = {{0, 0, kBodyTop + lift}, {0, 0, 1}};
    v[kBottomCentre] = {{0, 0, kBodyBottom + lift}, {0, 0, -1}};
    for (int i = 0; i < kRim; ++i) {
        float a = bodyTurn + static_cast<float>(i) * std::numbers::pi_v<float> / kPoints;
        float r = RimRadius(i);
        Vec out{std::cos(a), std::sin(a), 0};
        v[kTopCap + i] = {{r * out.x, r * out.y, kBodyTop + lift}, {0, 0, 1}};
        v[kBottomCap + i] = {{r * out.x, r * out.y, kBodyBottom + lift}, {0, 0, -1}};
        v[kSideTop + i] = {{r * out.x, r * out.y, kBodyTop + lift}, out};
        v[kSideBottom + i] = {{r * out.x, r * out.y, kBodyBottom + lift}, out};
    }
    v[kHeadApex] = {{0, 0, kHeadTop + lift}, {0, 0, 1}};
    v[kHeadFoot] = {{0, 0, kHeadBottom + lift}, {0, 0, -1}};
    for (int i = 0; i < kHeadSides; ++i) {
        float a = headTurn + static_cast<float>(i) * 2 * std::numbers::pi_v<float> / kHeadSides;
        v[kHeadRing + i] = {{kHeadRadius * std::cos(a), kHeadRadius * std::sin(a), kHeadMiddle + lift},
                            {std::cos(a), std::sin(a), 0}};
    }
    return v;
}

struct ListVertex {
    int index;
    float s, t;
};
struct CommandList {
    bool fan;
    int slot;
    std::vector<ListVertex> vertices;
};

// Texture coordinates from the rest pose (frame 0, before any turn).
std::vector<CommandList> CommandLists()
{
    std::vector<CommandList> lists;
    auto capCoord = [](int corner, float s0) {
        float a = static_cast<float>(corner) * std::numbers::pi_v<float> / kPoints;
        float r = RimRadius(corner) / kOuterRadius;
        return std::pair{s0 + 0.25f + 0.24f * r * std::cos(a), 0.25f + 0.24f * r * std::sin(a)};
    };

    // Top cap, corners in falling angle (clockwise from above).
    CommandList top{true, 0, {{kTopCentre, 0.25f, 0.25f}}};
    for (int k = 0; k <= kRim; ++k) {
        int corner = (kRim - k) % kRim;
        auto [s, t] = capCoord(corner, 0.f);
        top.vertices.push_back({kTopCap + corner, s, t});
    }
    lists.push_back(top);

    // Bottom cap, corners in rising angle (clockwise from below).
    CommandList bottom{true, 0, {{kBottomCentre, 0.75f, 0.25f}}};
    for (int k = 0; k <= kRim; ++k) {
        int corner = k % kRim;
        auto [s, t] = capCoord(corner, 0.5f);
        bottom.vertices.push_back({kBottomCap + corner, s, t});
    }
    lists.push_back(bottom);

    // The edge: bottom, top, bottom, top ... round the star.
    CommandList side{false, 0, {}};
    for (int k = 0; k <= kRim; ++k) {
        int corner = k % kRim;
        float s = static_cast<float>(k) / kRim;
        side.vertices.push_back({kSideBottom + corner, s, 1.f});
        side.vertices.push_back({kSideTop + corner, s, 0.55f});
    }
    lists.push_back(side);

    // Head: upper half from the apex (falling angle), lower half from the foot (rising angle).
    CommandList upper{true, 1, {{kHeadApex, 0.5f, 0.f}}};
    CommandList lower{true, 1, {{kHeadFoot, 0.5f, 1.f}}};
    for (int k = 0; k <= kHeadSides; ++k) {
        int up = (kHeadSides - k) % kHeadSides;
        upper.vertices.push_back({kHeadRing + up, static_cast<float>(kHeadSides - k) / kHeadSides, 0.5f});
        lower.vertices.push_back({kHeadRing + k % kHeadSides, static_cast<float>(k) / kHeadSides, 0.5f});
    }
    lists.push_back(upper);
    lists.push_back(lower);
    return lists;
}

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    uint8_t b[4];
    PutU32(b, v);
    out.insert(out.end(), b, b + 4);
}
void Put16(std::vector<uint8_t>& out, int v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(static_cast<unsigned>(v) >> 8));
}
void PutFloat(std::vector<uint8_t>& out, float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    Put32(out, bits);
}
void PutName(std::vector<uint8_t>& out, const std::string& name, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        out.push_back(i < name.size() ? static_cast<uint8_t>(name[i]) : 0);
}

// One frame: scale and translate fitted to the frame's extent, then each
// vertex packed as x:11, y:10, z:11 bits and its nearest table normal.
std::vector<uint8_t> PackedFrame(int frame)
{
    const auto vertices = FrameVertices(frame);
    Vec lo = vertices[0].position, hi = lo;
    for (const auto& v : vertices) {
        lo = {std::min(lo.x, v.position.x), std::min(lo.y, v.position.y), std::min(lo.z, v.position.z)};
        hi = {std::max(hi.x, v.position.x), std::max(hi.y, v.position.y), std::max(hi.z, v.position.z)};
    }
    auto step = [](float low, float high, float levels) { return high > low ? (high - low) / levels : 1.f; };
    const float scale[3] = {step(lo.x, hi.x, 2047), step(lo.y, hi.y, 1023), step(lo.z, hi.z, 2047)};
    const float translate[3] = {lo.x, lo.y, lo.z};

    std::vector<uint8_t> out;
    for (float f : scale)
        PutFloat(out, f);
    for (float f : translate)
        PutFloat(out, f);
    char name[8];
    std::snprintf(name, sizeof name, "walk%02d", frame + 1);
    PutName(out, name, 16);
    for (const auto& v : vertices) {
        auto q = [](float p, float low, float s, uint32_t most) {
            long n = std::lround((p - low) / s);
            return static_cast<uint32_t>(std::clamp<long>(n, 0, static_cast<long>(most)));
        };
        uint32_t x = q(v.position.x, translate[0], scale[0], 2047);
        uint32_t y = q(v.position.y, translate[1], scale[1], 1023);
        uint32_t z = q(v.position.z, translate[2], scale[2], 2047);
        Put32(out, x << 21 | y << 11 | z);
        out.push_back(NearestNormal(v.normal));
    }
    return out;
}

} // namespace

void WriteDemoModel(const std::string& dataDir)
{
    const auto lists = CommandLists();

    std::vector<uint8_t> skins;
    PutName(skins, "models/demo/body.wal", 64);
    PutName(skins, "models/demo/head.tga", 64);

    // The skin layout: one pixel coordinate per list vertex (on a 128-pixel
    // skin), and the triangles that the strips and fans make.
    std::vector<uint8_t> texCoords, triangles;
    std::vector<int32_t> words;
    int numTexCoords = 0, numTriangles = 0;
    for (size_t l = 0; l < lists.size(); ++l) {
        const auto& list = lists[l];
        const int n = static_cast<int>(list.vertices.size());
        words.push_back(list.fan ? -n : n);
        words.push_back(list.slot);
        words.push_back(0);
        const int first = numTexCoords;
        for (const auto& v : list.vertices) {
            uint32_t s, t;
            std::memcpy(&s, &v.s, 4);
            std::memcpy(&t, &v.t, 4);
            words.push_back(v.index);
            words.push_back(static_cast<int32_t>(s));
            words.push_back(static_cast<int32_t>(t));
            Put16(texCoords, static_cast<int>(std::lround(v.s * 127)));
            Put16(texCoords, static_cast<int>(std::lround(v.t * 127)));
            ++numTexCoords;
        }
        for (int k = 0; k + 2 < n; ++k) {
            int a = list.fan ? first : first + k, b = first + k + 1, c = first + k + 2;
            Put16(triangles, static_cast<int>((l * 3 + static_cast<size_t>(k)) % 8));  // wireframe colour
            for (int w = 1; w <= 4; ++w)
                Put16(triangles, 0);
            Put16(triangles, a);
            Put16(triangles, b);
            Put16(triangles, c);
            ++numTriangles;
        }
    }
    words.push_back(0);

    std::vector<uint8_t> frames;
    for (int f = 0; f < kFrames; ++f) {
        auto frame = PackedFrame(f);
        frames.insert(frames.end(), frame.begin(), frame.end());
    }
    const int32_t frameSize = 40 + 5 * kNumVertices;

    const int32_t offsetSkins = 80;
    const int32_t offsetTexCos = offsetSkins + static_cast<int32_t>(skins.size());
    const int32_t offsetTriangles = offsetTexCos + static_cast<int32_t>(texCoords.size());
    const int32_t offsetFrames = offsetTriangles + static_cast<int32_t>(triangles.size());
    const int32_t offsetGlCommands = offsetFrames + static_cast<int32_t>(frames.size());
    const int32_t offsetEnd = offsetGlCommands + 4 * static_cast<int32_t>(words.size());

    std::vector<uint8_t> file;
    PutName(file, "MVM2", 4);
    Put32(file, 2);  // version 2: packed vertices
    for (int i = 0; i < 3; ++i)
        PutFloat(file, 0.f);  // origin
    for (int32_t v : {frameSize, 2, int32_t(kNumVertices), numTexCoords, numTriangles, int32_t(words.size()),
                      int32_t(kFrames), 0, offsetSkins, offsetTexCos, offsetTriangles, offsetFrames, offsetGlCommands,
                      offsetEnd, offsetEnd})
        Put32(file, static_cast<uint32_t>(v));
    for (const auto* section : {&skins, &texCoords, &triangles, &frames})
        file.insert(file.end(), section->begin(), section->end());
    for (int32_t w : words)
        Put32(file, static_cast<uint32_t>(w));

    WriteFileAtomic(dataDir + "/demo.mvm", file);
}
