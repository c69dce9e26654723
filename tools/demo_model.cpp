// demo.mvm: a small figure of six boxes (head, body, two arms, two legs)
// with two sequences: "walk01".."walk08", a walk on the spot in which the
// legs and the arms swing in turn and the body bobs, and "stand01".."stand04",
// standing at ease, breathing and looking about. Each loops without a jump.
// Every part uses skin 0; skin 1 is another outfit on the same layout.
//
// Model axes: x forward (the figure faces the Front view), y to its left,
// z up. The sides of each box are strips, its ends fans, so that both kinds
// of command list are in the demo. Faces are wound clockwise as seen from
// outside, since the view culls the counter-clockwise (front) faces.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "platform/bytereader.h"
#include "platform/fileio.h"
#include "tools/demo.h"
#include "mvm/normals.h"

namespace {

constexpr int kWalkFrames = 8;
constexpr int kStandFrames = 4;
constexpr float kDegrees = std::numbers::pi_v<float> / 180.f;

struct Vec {
    float x, y, z;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator*(Vec a, Vec b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
Vec operator*(float s, Vec a) { return {s * a.x, s * a.y, s * a.z}; }

// Turns about the lateral (y), forward (x) and vertical (z) axes.
Vec AboutY(Vec v, float a) { return {v.x * std::cos(a) + v.z * std::sin(a), v.y, -v.x * std::sin(a) + v.z * std::cos(a)}; }
Vec AboutX(Vec v, float a) { return {v.x, v.y * std::cos(a) - v.z * std::sin(a), v.y * std::sin(a) + v.z * std::cos(a)}; }
Vec AboutZ(Vec v, float a) { return {v.x * std::cos(a) - v.y * std::sin(a), v.x * std::sin(a) + v.y * std::cos(a), v.z}; }

uint8_t NearestNormal(Vec n)
{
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

// A part at rest: its centre, half its size on each axis, and the point it
// turns about (hip, shoulder, neck). side: +1 on the figure's left, -1 on
// its right, 0 in the middle.
struct Box {
    DemoPart part;
    int side;
    Vec centre, half, pivot;
};

// About 56 units high, from z = -28 (soles) to 28.5 (the top of the head).
const Box kBoxes[] = {
    {kDemoHead, 0, {0, 0, 22.5f}, {6, 6, 6}, {0, 0, 16.5f}},
    {kDemoTorso, 0, {0, 0, 6}, {4, 8, 10}, {0, 0, 6}},
    {kDemoArm, 1, {0, 10.6f, 6}, {2.5f, 2.5f, 10}, {0, 10.6f, 14}},
    {kDemoArm, -1, {0, -10.6f, 6}, {2.5f, 2.5f, 10}, {0, -10.6f, 14}},
    {kDemoLeg, 1, {0, 3.3f, -16}, {3, 3, 12}, {0, 3.3f, -4}},
    {kDemoLeg, -1, {0, -3.3f, -16}, {3, 3, 12}, {0, -3.3f, -4}},
};
constexpr int kNumBoxes = sizeof kBoxes / sizeof kBoxes[0];

// A face of a box: its outward normal n, and the axes u (right) and v (up)
// as seen from outside, u x v = n. The right side (-y) shows the side cell
// mirrored, so that the front is at the front on both sides.
struct Face {
    Vec n, u, v;
    DemoFaceKind kind;
    bool mirrored;
    bool strip;  // the four sides are strips, the ends fans
};
const Face kFaces[] = {
    {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, kDemoFront, false, true},
    {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}, kDemoBack, false, true},
    {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, kDemoSide, false, true},
    {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}, kDemoSide, true, true},
    {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}, kDemoEnd, false, false},
    {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}, kDemoEnd, false, false},
};
constexpr int kNumFaces = 6;
constexpr int kNumVertices = kNumBoxes * kNumFaces * 4;

// Corner c of a face (0 top left, 1 top right, 2 bottom left, 3 bottom right,
// as seen from outside) and its place in the face, 0..1 right and down.
struct Corner {
    float a, b;  // -1 or +1 along u and v
};
constexpr Corner kCorners[4] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};

// How each part stands in one frame.
struct Pose {
    float lift = 0;          // the whole figure up or down
    float legSwing = 0;      // the left leg forward (the right one back)
    float armSwing = 0;      // the left arm forward (the right one back)
    float armSpread = 0;     // both arms away from the body
    float headTurn = 0;      // to the figure's left
};

Pose WalkPose(int k)
{
    const float p = 2 * std::numbers::pi_v<float> * static_cast<float>(k) / kWalkFrames;
    Pose pose;
    // Highest as the legs pass each other, lowest at the widest stride.
    pose.lift = 1.1f * std::cos(2 * p);
    pose.legSwing = 30 * kDegrees * std::sin(p);
    pose.armSwing = -26 * kDegrees * std::sin(p);
    pose.armSpread = 5 * kDegrees;
    pose.headTurn = 4 * kDegrees * std::sin(p);
    return pose;
}

Pose StandPose(int k)
{
    const float q = 2 * std::numbers::pi_v<float> * static_cast<float>(k) / kStandFrames;
    Pose pose;
    pose.lift = 0.4f * std::sin(q);
    pose.armSpread = (4 + 3 * std::sin(q)) * kDegrees;
    pose.headTurn = 14 * kDegrees * std::sin(q);
    return pose;
}

struct PosedVertex {
    Vec position;
    Vec normal;
};

// The vertices of one frame: box by box, face by face, the four corners.
std::vector<PosedVertex> FrameVertices(const Pose& pose)
{
    std::vector<PosedVertex> out;
    out.reserve(kNumVertices);
    for (const Box& box : kBoxes) {
        auto turn = [&](Vec v) {
            switch (box.part) {
            case kDemoHead:
                return AboutZ(v, pose.headTurn);
            case kDemoArm:
                // Forward swing: the hand (below the shoulder) moves to +x.
                return AboutX(AboutY(v, -pose.armSwing * static_cast<float>(box.side)),
                              pose.armSpread * static_cast<float>(box.side));
            case kDemoLeg:
                return AboutY(v, -pose.legSwing * static_cast<float>(box.side));
            default:
                return v;
            }
        };
        for (const Face& face : kFaces)
            for (const Corner& c : kCorners) {
                const Vec rest = box.centre + box.half * (face.n + c.a * face.u + c.b * face.v);
                out.push_back({box.pivot + turn(rest - box.pivot) + Vec{0, 0, pose.lift}, turn(face.n)});
            }
    }
    return out;
}

struct ListVertex {
    int index;
    float s, t;
};
struct CommandList {
    bool fan;
    std::vector<ListVertex> vertices;
};

// One list per face, every face on its cell of the skin layout.
std::vector<CommandList> CommandLists()
{
    std::vector<CommandList> lists;
    int vertex = 0;
    for (const Box& box : kBoxes)
        for (const Face& face : kFaces) {
            // Half a pixel in from the cell's edges, so that no neighbour bleeds in.
            const float inset = 0.5f, span = kDemoCell - 2 * inset;
            const float left = static_cast<float>(face.kind * kDemoCell) + inset;
            const float top = static_cast<float>(box.part * kDemoCell) + inset;
            ListVertex corner[4];
            for (int k = 0; k < 4; ++k) {
                float across = (kCorners[k].a + 1) / 2, down = (1 - kCorners[k].b) / 2;
                if (face.mirrored)
                    across = 1 - across;
                corner[k] = {vertex + k, (left + across * span) / kDemoSkinSide, (top + down * span) / kDemoSkinSide};
            }
            // Clockwise from outside: a strip top left, top right, bottom
            // left, bottom right; a fan from the bottom left round by the top.
            if (face.strip)
                lists.push_back({false, {corner[0], corner[1], corner[2], corner[3]}});
            else
                lists.push_back({true, {corner[2], corner[0], corner[1], corner[3]}});
            vertex += 4;
        }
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
std::vector<uint8_t> PackedFrame(const std::string& name, const Pose& pose)
{
    const auto vertices = FrameVertices(pose);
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

std::string FrameName(const char* sequence, int number)
{
    char name[16];
    std::snprintf(name, sizeof name, "%s%02d", sequence, number);
    return name;
}

} // namespace

void WriteDemoModel(const std::string& dataDir)
{
    const auto lists = CommandLists();

    std::vector<uint8_t> skins;
    PutName(skins, "models/demo/body.wal", 64);
    PutName(skins, "models/demo/overalls.tga", 64);

    // The skin layout: one pixel coordinate per list vertex, and the
    // triangles that the strips and fans make, coloured by part.
    std::vector<uint8_t> texCoords, triangles;
    std::vector<int32_t> words;
    int numTexCoords = 0, numTriangles = 0;
    for (size_t l = 0; l < lists.size(); ++l) {
        const auto& list = lists[l];
        const int n = static_cast<int>(list.vertices.size());
        words.push_back(list.fan ? -n : n);
        words.push_back(0);  // skin slot
        words.push_back(0);
        const int first = numTexCoords;
        for (const auto& v : list.vertices) {
            uint32_t s, t;
            std::memcpy(&s, &v.s, 4);
            std::memcpy(&t, &v.t, 4);
            words.push_back(v.index);
            words.push_back(static_cast<int32_t>(s));
            words.push_back(static_cast<int32_t>(t));
            Put16(texCoords, static_cast<int>(std::lround(v.s * kDemoSkinSide)));
            Put16(texCoords, static_cast<int>(std::lround(v.t * kDemoSkinSide)));
            ++numTexCoords;
        }
        for (int k = 0; k + 2 < n; ++k) {
            int a = list.fan ? first : first + k, b = first + k + 1, c = first + k + 2;
            Put16(triangles, static_cast<int>(l / kNumFaces % 8));  // wireframe colour: one per box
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
    int numFrames = 0;
    auto addFrame = [&](const std::string& name, const Pose& pose) {
        const auto frame = PackedFrame(name, pose);
        frames.insert(frames.end(), frame.begin(), frame.end());
        ++numFrames;
    };
    for (int k = 0; k < kWalkFrames; ++k)
        addFrame(FrameName("walk", k + 1), WalkPose(k));
    for (int k = 0; k < kStandFrames; ++k)
        addFrame(FrameName("stand", k + 1), StandPose(k));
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
                      int32_t(numFrames), 0, offsetSkins, offsetTexCos, offsetTriangles, offsetFrames,
                      offsetGlCommands, offsetEnd, offsetEnd})
        Put32(file, static_cast<uint32_t>(v));
    for (const auto* section : {&skins, &texCoords, &triangles, &frames})
        file.insert(file.end(), section->begin(), section->end());
    for (int32_t w : words)
        Put32(file, static_cast<uint32_t>(w));

    WriteFileAtomic(dataDir + "/demo.mvm", file);
}
