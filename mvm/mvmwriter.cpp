#include "mvm/mvmwriter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <span>
#include <thread>
#include <unordered_map>

#include "mvm/framenames.h"
#include "mvm/framepack.h"
#include "mvm/normalsearch.h"
#include "mvm/stripbuild.h"
#include "platform/ioerror.h"
#include "platform/parallel.h"
#include "mvm/models.h"

namespace {

// Triangle words hold vertex and texture-coordinate indices as int16.
constexpr int64_t kMostIndexed = 32768;
constexpr size_t kLongestSkinName = kSkinNameSize - 1;
constexpr char kMagic[4] = {'M', 'V', 'M', '2'};

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string FrameLabel(const SourceModel& source, size_t f)
{
    const std::string& name = source.frames[f].name;
    return "Frame " + std::to_string(f + 1) + (name.empty() ? "" : " (" + Quoted(name) + ")");
}

bool Finite(const Vec3& v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

void CheckSource(const SourceModel& source, const BuildOptions& options)
{
    if (options.version != 1 && options.version != 2)
        throw QorError("Model version " + std::to_string(options.version) + " cannot be written (1 or 2)");
    if (source.frames.empty())
        throw QorError("The model has no frames");
    if (source.triangles.empty())
        throw QorError("The model has no triangles");
    const size_t positions = source.frames[0].positions.size();
    for (size_t f = 0; f < source.frames.size(); ++f) {
        const SourceFrame& frame = source.frames[f];
        if (frame.positions.size() != positions)
            throw QorError(FrameLabel(source, f) + " has " + std::to_string(frame.positions.size()) +
                           " positions, the first frame " + std::to_string(positions));
        if (!frame.normals.empty() && frame.normals.size() != positions)
            throw QorError(FrameLabel(source, f) + " has " + std::to_string(frame.normals.size()) +
                           " normals for " + std::to_string(positions) + " positions");
    }
    if (source.skins.size() > static_cast<size_t>(kSkinSlots))
        throw QorError("The model has " + std::to_string(source.skins.size()) + " skins; a model holds at most " +
                       std::to_string(kSkinSlots));
    for (const SourceSkin& skin : source.skins) {
        if (skin.name.size() > kLongestSkinName)
            throw QorError("Skin name " + Quoted(skin.name) + " is " + std::to_string(skin.name.size()) +
                           " bytes long; a skin name holds at most " + std::to_string(kLongestSkinName));
        if (skin.width < 0 || skin.height < 0)
            throw QorError("Skin " + Quoted(skin.name) + " has a negative size");
    }
    for (size_t t = 0; t < source.triangles.size(); ++t) {
        const SourceTriangle& tri = source.triangles[t];
        if (tri.skin < 0 || static_cast<size_t>(tri.skin) >= source.skins.size())
            throw QorError("Triangle " + std::to_string(t) + " uses skin " + std::to_string(tri.skin) +
                           ", but the model has " + std::to_string(source.skins.size()) + " skins");
        for (const SourceCorner& c : tri.corners) {
            if (c.position < 0 || static_cast<size_t>(c.position) >= positions)
                throw QorError("Triangle " + std::to_string(t) + " names position " + std::to_string(c.position) +
                               ", but the frames hold " + std::to_string(positions));
            if (!std::isfinite(c.u) || !std::isfinite(c.v))
                throw QorError("Triangle " + std::to_string(t) + " has a texture coordinate that is not a finite number");
        }
    }
}

uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f == 0 ? 0.f : f); }  // -0 is +0

// Frames whose places the weld's hashes take: a few spread from the first to
// the last. Positions whose hashes agree are compared in every frame.
constexpr size_t kHashedFrames = 8;

// The hash of each position's places in a few frames, into `hashes`; on the
// way, every position of every frame is checked to be a finite number (the
// first that is not, in frame order, is the error). The positions are
// shared out among threads in runs, each thread reading its run of every
// frame (at most `most` threads where that is above 0).
void HashPaths(const SourceModel& source, size_t most, std::vector<uint64_t>& hashes)
{
    const size_t positions = source.frames[0].positions.size(), frames = source.frames.size();
    hashes.assign(positions, 1469598103934665603ull);
    const size_t threads = std::min(most > 0 ? most : SIZE_MAX, ThreadsFor(frames, positions, 200000));
    const size_t run = (positions + threads - 1) / threads;
    std::vector<uint8_t> hashed(frames, frames <= kHashedFrames);
    for (size_t k = 0; k < kHashedFrames && frames > kHashedFrames; ++k)
        hashed[k * (frames - 1) / (kHashedFrames - 1)] = 1;
    // Per thread: the first frame with a position that is not finite.
    std::vector<size_t> badFrame(threads, frames);
    RunInParallel(threads, threads, [&](size_t part, size_t) {
        const size_t from = std::min(positions, part * run), to = std::min(positions, from + run);
        for (size_t f = 0; f < frames && f < badFrame[part]; ++f) {
            const Vec3* p = source.frames[f].positions.data();
            // Any coordinate whose exponent bits are all set is an infinity or a NaN.
            const auto* bits = reinterpret_cast<const uint32_t*>(p + from);
            uint32_t notFinite = 0;
            for (size_t i = 0; i < 3 * (to - from); ++i)
                notFinite |= uint32_t((bits[i] & 0x7F800000u) == 0x7F800000u);
            if (notFinite) {
                badFrame[part] = f;
                break;
            }
            if (!hashed[f])
                continue;
            for (size_t i = from; i < to; ++i) {
                uint64_t h = hashes[i];
                for (int axis = 0; axis < 3; ++axis) {
                    const uint32_t b = std::bit_cast<uint32_t>(p[i][axis]);
                    // -0 hashes as +0: a value whose bits but the sign are all zero counts as 0.
                    h = (h ^ (b & (0u - uint32_t((b << 1) != 0)))) * 1099511628211ull;
                }
                hashes[i] = h;
            }
        }
    });
    const size_t f = *std::min_element(badFrame.begin(), badFrame.end());
    if (f == frames)
        return;
    const std::vector<Vec3>& p = source.frames[f].positions;
    const size_t i = static_cast<size_t>(std::find_if(p.begin(), p.end(), [](const Vec3& v) { return !Finite(v); }) - p.begin());
    throw QorError(FrameLabel(source, f) + ": position " + std::to_string(i) + " is not a finite number");
}

// The table entry that each used position's normal chooses in each frame,
// frame after frame (`positions` bytes a frame), on at most `most` threads
// (0: per core). Empty when a frame gives no normals: then there are no
// choices of the file's to keep.
std::vector<uint8_t> ChosenNormals(const SourceModel& source, const std::vector<uint8_t>& used, size_t most)
{
    for (const SourceFrame& frame : source.frames)
        if (frame.normals.empty())
            return {};
    const size_t positions = used.size(), frames = source.frames.size();
    std::vector<uint8_t> chosen(positions * frames, kUpNormalIndex);
    // Each thread takes a run of positions through every frame in order: a
    // normal as it was in the frame before (parts that keep their shape, or
    // only move) keeps its entry without a search.
    const size_t threads = std::min(most > 0 ? most : SIZE_MAX, ThreadsFor(frames, positions, 20000));
    const size_t run = (positions + threads - 1) / threads;
    RunInParallel(threads, threads, [&](size_t part, size_t) {
        const size_t from = std::min(positions, part * run), to = std::min(positions, from + run);
        NearestNormals search;
        for (size_t f = 0; f < frames; ++f) {
            const Vec3* n = source.frames[f].normals.data();
            const Vec3* before = f > 0 ? source.frames[f - 1].normals.data() : nullptr;
            uint8_t* out = chosen.data() + f * positions;
            const uint8_t* earlier = f > 0 ? out - positions : nullptr;
            for (size_t i = from; i < to; ++i) {
                if (!used[i])
                    continue;
                if (before && std::memcmp(&n[i], &before[i], sizeof(Vec3)) == 0)
                    out[i] = earlier[i];
                else
                    out[i] = search(n[i]);
            }
        }
    });
    return chosen;
}

// The model's vertices: positions that lie at the same place in every frame
// (files split them where the texture coordinates differ) and, where
// `chosen` holds the normals' table entries, choose the same entry in every
// frame become one vertex; a place whose positions choose different entries
// (a hard edge) keeps one vertex per choice. Only positions that a triangle
// uses become vertices, in the order of their first index (the paths hashed
// on at most `threads` threads, 0: per core).
struct Welded {
    std::vector<int32_t> vertexOf;        // per position: its vertex, -1 unused
    std::vector<int32_t> firstPosition;   // per vertex
    std::vector<int32_t> placeOf;         // per vertex: the place it lies at, shared by the vertices kept apart there
};

Welded WeldPositions(const SourceModel& source, const std::vector<uint8_t>& used, const std::vector<uint8_t>& chosen,
                     size_t threads)
{
    const size_t positions = used.size(), frames = source.frames.size();
    std::vector<uint64_t> hashes;
    HashPaths(source, threads, hashes);

    auto samePlace = [&](size_t a, size_t b) {
        for (const SourceFrame& frame : source.frames)
            for (int axis = 0; axis < 3; ++axis)
                if (Bits(frame.positions[a][axis]) != Bits(frame.positions[b][axis]))
                    return false;
        return true;
    };
    auto sameNormals = [&](size_t a, size_t b) {
        if (chosen.empty())
            return true;
        for (size_t f = 0; f < frames; ++f)
            if (chosen[f * positions + a] != chosen[f * positions + b])
                return false;
        return true;
    };
    Welded w;
    std::unordered_multimap<uint64_t, int32_t> byHash;  // path hash -> vertex
    byHash.reserve(positions);
    w.vertexOf.assign(positions, -1);
    int32_t places = 0;
    for (size_t i = 0; i < positions; ++i) {
        if (!used[i])
            continue;
        const uint64_t hash = hashes[i];
        int32_t place = -1;
        auto [from, to] = byHash.equal_range(hash);
        for (auto it = from; it != to; ++it) {
            const auto first = static_cast<size_t>(w.firstPosition[static_cast<size_t>(it->second)]);
            if (place >= 0 ? w.placeOf[size_t(it->second)] != place : !samePlace(first, i))
                continue;
            place = w.placeOf[size_t(it->second)];
            if (sameNormals(first, i)) {
                w.vertexOf[i] = it->second;
                break;
            }
        }
        if (w.vertexOf[i] < 0) {
            w.vertexOf[i] = static_cast<int32_t>(w.firstPosition.size());
            byHash.emplace(hash, w.vertexOf[i]);
            w.firstPosition.push_back(static_cast<int32_t>(i));
            w.placeOf.push_back(place >= 0 ? place : places++);
        }
    }
    return w;
}

Vec3 Sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 Cross(const Vec3& a, const Vec3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// A GL list's vertex: a model vertex with one corner's texture coordinates.
struct GlKey {
    int32_t vertex;
    uint32_t u, v;  // the floats' bits
    bool operator==(const GlKey&) const = default;
};
struct GlKeyHash {
    size_t operator()(const GlKey& k) const
    {
        const uint64_t h = uint64_t(uint32_t(k.vertex)) * 0x9E3779B97F4A7C15ull ^ k.u * 0xC2B2AE3D27D4EB4Full ^
                           k.v * 0x165667B19E3779F9ull;
        return size_t(h ^ h >> 32);
    }
};

struct WeldedTriangle {
    std::array<int32_t, 3> vertex;
    const SourceTriangle* source;
};

// A triangle as the face normals need it: its corners' positions and the
// model vertices they became.
struct FaceCorners {
    std::array<int32_t, 3> position;
    std::array<int32_t, 3> vertex;
};

// Which positions give each vertex its normal where the file gives normals:
// a vertex of one position takes that position's normal as it is (its
// direction is all that counts); a vertex welded from several takes the
// average of their unit normals.
struct NormalSources {
    std::vector<int32_t> only;      // per vertex: its one position, or -1
    std::vector<int32_t> welded;    // the positions of the vertices of several

    NormalSources(const std::vector<int32_t>& vertexOf, size_t vertices) : only(vertices, -1)
    {
        std::vector<int32_t> count(vertices, 0);
        for (size_t i = 0; i < vertexOf.size(); ++i)
            if (vertexOf[i] >= 0 && ++count[size_t(vertexOf[i])] == 1)
                only[size_t(vertexOf[i])] = static_cast<int32_t>(i);
        for (size_t v = 0; v < vertices; ++v)
            if (count[v] > 1)
                only[v] = -1;
        for (size_t i = 0; i < vertexOf.size(); ++i)
            if (vertexOf[i] >= 0 && count[size_t(vertexOf[i])] > 1)
                welded.push_back(static_cast<int32_t>(i));
    }
};

// One frame's normal indices, per model vertex, into `out`; `sum` is
// scratch storage kept from frame to frame.
void FrameNormals(const SourceFrame& frame, std::span<const FaceCorners> faces, const std::vector<int32_t>& vertexOf,
                  const NormalSources& sources, std::vector<std::array<double, 3>>& sum, NearestNormals& nearest,
                  uint8_t* out, size_t stride)
{
    if (!frame.normals.empty()) {
        // A normal that is zero or not a number gives no direction (the
        // search answers those with its upright entry).
        for (int32_t i : sources.welded)
            sum[static_cast<size_t>(vertexOf[size_t(i)])] = {0, 0, 0};
        for (int32_t i : sources.welded) {
            const Vec3& n = frame.normals[size_t(i)];
            if (!Finite(n))
                continue;
            const double length = std::sqrt(double(n[0]) * n[0] + double(n[1]) * n[1] + double(n[2]) * n[2]);
            if (length > 0) {
                const double unit = 1 / length;
                for (int a = 0; a < 3; ++a)
                    sum[static_cast<size_t>(vertexOf[size_t(i)])][a] += n[a] * unit;
            }
        }
        for (size_t v = 0; v < sources.only.size(); ++v) {
            const int32_t i = sources.only[v];
            out[v * stride] = i >= 0 ? nearest(Finite(frame.normals[size_t(i)]) ? frame.normals[size_t(i)] : Vec3{0, 0, 0})
                                     : nearest({float(sum[v][0]), float(sum[v][1]), float(sum[v][2])});
        }
        return;
    }
    // Corners come clockwise as seen from the front (the view's rule), so
    // (c - a) x (b - a) points out of the face; its length is twice the
    // area, which weights the faces.
    std::fill(sum.begin(), sum.end(), std::array<double, 3>{0, 0, 0});
    const Vec3* p = frame.positions.data();
    for (const FaceCorners& t : faces) {
        const Vec3& p0 = p[t.position[0]];
        const Vec3 n = Cross(Sub(p[t.position[2]], p0), Sub(p[t.position[1]], p0));
        for (int32_t v : t.vertex)
            for (int a = 0; a < 3; ++a)
                sum[static_cast<size_t>(v)][a] += n[a];
    }
    for (size_t v = 0; v < sum.size(); ++v)
        out[v * stride] = nearest({float(sum[v][0]), float(sum[v][1]), float(sum[v][2])});
}

class Writer {
public:
    void I16(int32_t v) { U(static_cast<uint32_t>(v) & 0xFFFFu, 2); }
    void I32(int32_t v) { U(static_cast<uint32_t>(v), 4); }
    void F32(float v) { U(std::bit_cast<uint32_t>(v), 4); }
    void U8(uint8_t v) { bytes.push_back(v); }
    void Fixed(const std::string& text, size_t size)
    {
        for (size_t i = 0; i < size; ++i)
            bytes.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
    }
    void U(uint32_t v, int n)
    {
        for (int i = 0; i < n; ++i)
            bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    int32_t At() const { return static_cast<int32_t>(bytes.size()); }

    std::vector<uint8_t> bytes;
};

// A whole number of pixels as text; past what an integer holds (a float
// near 1e32 times the skin's width) converting it would be undefined, so
// those are shown in exponent form.
std::string PixelsText(double pixels)
{
    if (std::fabs(pixels) < 1e15)
        return std::to_string(static_cast<int64_t>(pixels));
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", pixels);
    return text;
}

std::string TooMany(int64_t count, const char* what, int64_t most, const char* why)
{
    return "The model has " + std::to_string(count) + " " + what + "; a model holds at most " +
           std::to_string(most) + " (" + why + ")";
}

BuiltModel Build(const SourceModel& source, const BuildOptions& options, const BuildProgress& progress)
{
    CheckSource(source, options);
    BuiltModel built;

    const size_t positions = source.frames[0].positions.size();
    std::vector<uint8_t> used(positions, 0);
    for (const SourceTriangle& tri : source.triangles)
        for (const SourceCorner& c : tri.corners)
            used[static_cast<size_t>(c.position)] = 1;
    const size_t mostThreads = static_cast<size_t>(std::max(0, options.threads));
    // Smoothed, a place's positions weld whatever their normals, which are
    // then averaged frame by frame.
    const std::vector<uint8_t> chosen = options.smooth ? std::vector<uint8_t>() : ChosenNormals(source, used, mostThreads);
    Welded welded = WeldPositions(source, used, chosen, mostThreads);
    std::vector<int32_t>& vertexOf = welded.vertexOf;
    std::vector<int32_t>& firstPosition = welded.firstPosition;
    const size_t vertices = firstPosition.size();

    std::vector<WeldedTriangle> triangles;
    triangles.reserve(source.triangles.size());
    size_t degenerate = 0;
    for (const SourceTriangle& tri : source.triangles) {
        WeldedTriangle t{};
        for (int k = 0; k < 3; ++k)
            t.vertex[k] = vertexOf[static_cast<size_t>(tri.corners[k].position)];
        // Two corners at one place make a triangle GL draws as nothing
        // (whether or not their normals kept them apart).
        const auto place = [&](int k) { return welded.placeOf[static_cast<size_t>(t.vertex[k])]; };
        if (place(0) == place(1) || place(1) == place(2) || place(0) == place(2)) {
            ++degenerate;
            continue;
        }
        t.source = &tri;
        triangles.push_back(t);
    }
    if (triangles.empty())
        throw QorError("The model has no triangles (each one has two corners at one place)");
    if (degenerate > 0)
        built.notes.push_back(std::to_string(degenerate) + " triangle" + (degenerate == 1 ? "" : "s") +
                              " with two corners at one place left out");
    // The positions that welded, and the vertices that the left-out triangles
    // alone used, stay out of the file.
    {
        std::vector<uint8_t> kept(vertices, 0);
        for (const WeldedTriangle& t : triangles)
            for (int32_t v : t.vertex)
                kept[static_cast<size_t>(v)] = 1;
        if (std::find(kept.begin(), kept.end(), 0) != kept.end()) {
            std::vector<int32_t> renumber(vertices, -1);
            std::vector<int32_t> first, place;
            for (size_t v = 0; v < vertices; ++v)
                if (kept[v]) {
                    renumber[v] = static_cast<int32_t>(first.size());
                    first.push_back(firstPosition[v]);
                    place.push_back(welded.placeOf[v]);
                }
            for (auto& v : vertexOf)
                if (v >= 0)
                    v = renumber[static_cast<size_t>(v)];
            for (auto& t : triangles)
                for (auto& v : t.vertex)
                    v = renumber[static_cast<size_t>(v)];
            firstPosition = std::move(first);
            welded.placeOf = std::move(place);
        }
    }
    {
        // Vertices beyond one per place were kept apart for their normals.
        std::vector<int32_t> places = welded.placeOf;
        std::sort(places.begin(), places.end());
        built.stats.keptApart =
            static_cast<int32_t>(places.size() - size_t(std::unique(places.begin(), places.end()) - places.begin()));
    }
    const int64_t numVertices = static_cast<int64_t>(firstPosition.size());
    if (numVertices > kMostIndexed)
        throw QorError(TooMany(numVertices, "vertices", kMostIndexed, "triangles store vertex indices in 16 bits"));

    // GL command lists, skin by skin. A list's vertex is a model vertex with
    // the texture coordinates of one corner, exactly as the source gave them.
    // They need nothing of the frames, so they may be made while frames are
    // packed.
    std::vector<int32_t> words;
    uint64_t sent = 0;
    int32_t lists = 0;
    const auto makeLists = [&] {
        for (int32_t slot = 0; slot < static_cast<int32_t>(source.skins.size()); ++slot) {
            struct GlVertex {
                int32_t vertex;
                float u, v;
            };
            std::unordered_map<GlKey, uint32_t, GlKeyHash> ids;
            ids.reserve(triangles.size() * 3);
            std::vector<GlVertex> glVertices;
            std::vector<IndexTriangle> mesh;
            for (const WeldedTriangle& t : triangles) {
                if (t.source->skin != slot)
                    continue;
                IndexTriangle tri{};
                for (int k = 0; k < 3; ++k) {
                    const SourceCorner& c = t.source->corners[k];
                    auto [it, added] = ids.try_emplace(GlKey{t.vertex[k], std::bit_cast<uint32_t>(c.u), std::bit_cast<uint32_t>(c.v)},
                                                       static_cast<uint32_t>(glVertices.size()));
                    if (added)
                        glVertices.push_back({t.vertex[k], c.u, c.v});
                    tri[k] = it->second;
                }
                mesh.push_back(tri);
            }
            for (const StripList& list : BuildStrips(mesh)) {
                const auto n = static_cast<int32_t>(list.vertices.size());
                words.push_back(list.fan ? -n : n);
                words.push_back(slot);
                words.push_back(n - 2);
                for (uint32_t id : list.vertices) {
                    const GlVertex& g = glVertices[id];
                    words.push_back(g.vertex);
                    words.push_back(std::bit_cast<int32_t>(g.u));
                    words.push_back(std::bit_cast<int32_t>(g.v));
                }
                sent += list.vertices.size();
                ++lists;
            }
        }
        words.push_back(0);
    };
    // With threads to spare, the lists are made beside everything that
    // follows. A thread count asked for is taken as it is.
    const size_t numFrames = source.frames.size();
    const size_t threads = options.threads > 0 ? std::min(static_cast<size_t>(options.threads), numFrames)
                                               : ThreadsFor(numFrames, firstPosition.size(), 20000);
    std::exception_ptr listsFailure;
    std::jthread listsAlongside;
    if (threads > 1)
        listsAlongside = std::jthread([&] {
            try {
                makeLists();
            } catch (...) {
                listsFailure = std::current_exception();
            }
        });
    const auto listsMade = [&] {
        if (listsAlongside.joinable())
            listsAlongside.join();
        if (listsFailure)
            std::rethrow_exception(listsFailure);
    };

    // Texture coordinates in skin pixels, each pair once.
    std::unordered_map<uint64_t, int32_t> texCoordIndex;  // (s, t) as one key -> index
    texCoordIndex.reserve(triangles.size() * 3);
    std::vector<std::pair<int32_t, int32_t>> texCoords;
    std::vector<std::array<int32_t, 3>> triangleTexCoords;
    triangleTexCoords.reserve(triangles.size());
    for (const WeldedTriangle& t : triangles) {
        const SourceSkin& skin = source.skins[static_cast<size_t>(t.source->skin)];
        std::array<int32_t, 3> indices{};
        for (int k = 0; k < 3; ++k) {
            const SourceCorner& c = t.source->corners[k];
            const double s = std::round(double(c.u) * skin.width), tc = std::round(double(c.v) * skin.height);
            if (s < INT16_MIN || s > INT16_MAX || tc < INT16_MIN || tc > INT16_MAX)
                throw QorError("A texture coordinate lies " + PixelsText(std::fabs(s) > std::fabs(tc) ? s : tc) +
                               " pixels across skin " + Quoted(skin.name) + "; a model stores them in 16 bits");
            const std::pair<int32_t, int32_t> pixel{static_cast<int32_t>(s), static_cast<int32_t>(tc)};
            const uint64_t key = uint64_t(static_cast<uint32_t>(pixel.first)) << 32 | static_cast<uint32_t>(pixel.second);
            auto [it, added] = texCoordIndex.try_emplace(key, static_cast<int32_t>(texCoords.size()));
            if (added)
                texCoords.push_back(pixel);
            indices[k] = it->second;
        }
        triangleTexCoords.push_back(indices);
    }
    if (static_cast<int64_t>(texCoords.size()) > kMostIndexed)
        throw QorError(TooMany(static_cast<int64_t>(texCoords.size()), "texture coordinates", kMostIndexed,
                               "triangles store their indices in 16 bits"));


    // Frames: each model vertex at its first position's place. Where no
    // position welded or went unused, the frames' own arrays serve.
    bool inPlace = firstPosition.size() == source.frames[0].positions.size();
    for (size_t v = 0; inPlace && v < firstPosition.size(); ++v)
        inPlace = firstPosition[v] == static_cast<int32_t>(v);
    std::vector<std::vector<Vec3>> places(inPlace ? 0 : numFrames);
    std::vector<std::span<const Vec3>> allSets(numFrames);
    for (size_t f = 0; f < numFrames; ++f) {
        if (inPlace) {
            allSets[f] = source.frames[f].positions;
            continue;
        }
        places[f].reserve(firstPosition.size());
        for (int32_t p : firstPosition)
            places[f].push_back(source.frames[f].positions[static_cast<size_t>(p)]);
        allSets[f] = places[f];
    }
    FramePacking shared;
    if (options.bounds == BoundsMode::Shared)
        shared = PackingFor(BoxAround(allSets), options.version, allSets);

    std::vector<std::string> names;
    for (const SourceFrame& frame : source.frames)
        names.push_back(frame.name);
    names = FrameNamesForFile(names, built.notes);

    const int64_t vertexBytes = options.version == 1 ? 4 : 5;
    const int64_t frameSize = kFrameHeaderSize + vertexBytes * numVertices;
    const int64_t sizeBeforeLists = 80 + kSkinNameSize * int64_t(source.skins.size()) +
                                    kTexCoordSize * int64_t(texCoords.size()) + kTriangleSize * int64_t(triangles.size()) +
                                    frameSize * int64_t(numFrames);
    const auto checkFileSize = [&] {
        const int64_t fileSize = sizeBeforeLists + 4 * int64_t(words.size());
        if (fileSize > INT32_MAX)
            throw QorError("The model would take " + std::to_string(fileSize) + " bytes; a model file holds at most " +
                           std::to_string(INT32_MAX));
    };
    // Where the frames alone do not fit in a file, that is said before they
    // are packed.
    if (!listsAlongside.joinable() || sizeBeforeLists + 4 > INT32_MAX) {
        if (!listsAlongside.joinable())
            makeLists();
        listsMade();
        checkFileSize();
    }

    const PositionBox first = BoxAround(allSets[0]);
    Writer w;
    // A list of one triangle takes 12 words, the most a triangle can take.
    const int64_t listWords = listsAlongside.joinable() ? 1 + 12 * int64_t(triangles.size()) : int64_t(words.size());
    w.bytes.reserve(static_cast<size_t>(std::min<int64_t>(sizeBeforeLists + 4 * listWords, INT32_MAX)));
    w.bytes.resize(80);  // the header, filled last

    const int32_t offsetSkins = w.At();
    for (const SourceSkin& skin : source.skins)
        w.Fixed(skin.name, kSkinNameSize);
    const int32_t offsetTexCos = w.At();
    for (auto [s, t] : texCoords) {
        w.I16(s);
        w.I16(t);
    }
    const int32_t offsetTriangles = w.At();
    for (size_t i = 0; i < triangles.size(); ++i) {
        const int32_t slot = triangles[i].source->skin;
        w.I16(slot);
        for (int32_t v : triangles[i].vertex)
            w.I16(v);
        w.I16(slot);
        for (int32_t tc : triangleTexCoords[i])
            w.I16(tc);
    }
    const int32_t offsetFrames = w.At();
    w.bytes.resize(w.bytes.size() + static_cast<size_t>(frameSize) * numFrames);

    // Normals searched frame by frame: averaged over a vertex's positions,
    // or the faces' where the file gives none.
    const NormalSources normalSources(chosen.empty() ? vertexOf : std::vector<int32_t>(), firstPosition.size());
    std::vector<FaceCorners> faces;
    if (chosen.empty()) {
        faces.reserve(triangles.size());
        for (const WeldedTriangle& t : triangles)
            faces.push_back({{t.source->corners[0].position, t.source->corners[1].position, t.source->corners[2].position},
                             t.vertex});
    }

    // Each frame's bytes have their place in the file already, so frames are
    // packed on several threads, each writing only its own; what the file
    // holds does not depend on which thread packed a frame.
    struct FrameResult {
        double largestError = 0, largestErrorSteps = 0;
        bool tooFarApart = false;
    };
    std::vector<FrameResult> results(numFrames);
    uint8_t* const frameBytes = w.bytes.data() + offsetFrames;
    // Per thread: its packed positions, normal sums and normal search, kept
    // from frame to frame.
    struct Scratch {
        PackedPositions packed;
        std::vector<std::array<double, 3>> sum;
        NearestNormals nearest;
    };
    const auto packFrame = [&](size_t f, Scratch& own) {
        PackedPositions& packed = own.packed;
        if (options.bounds == BoundsMode::Frame)
            PackFrame(allSets[f], options.version, packed);
        else
            PackPositions(allSets[f], shared, options.version, packed);
        const FramePacking& packing = packed.packing;
        for (float scale : packing.scale)
            if (!std::isfinite(scale)) {
                results[f].tooFarApart = true;
                return;
            }
        results[f].largestError = packed.largestError;
        results[f].largestErrorSteps = packed.largestErrorSteps;

        uint8_t* out = frameBytes + static_cast<size_t>(frameSize) * f;
        const auto put32 = [&out](uint32_t v) {
            for (int i = 0; i < 4; ++i)
                *out++ = static_cast<uint8_t>(v >> (8 * i));
        };
        for (float scale : packing.scale)
            put32(std::bit_cast<uint32_t>(scale));
        for (float t : packing.translate)
            put32(std::bit_cast<uint32_t>(t));
        const std::string& name = names[f];
        for (size_t i = 0; i < kFrameNameSize; ++i)
            *out++ = i < name.size() ? static_cast<uint8_t>(name[i]) : 0;
        for (const PackedVertex& q : packed.steps) {
            if (options.version == 1) {
                out[0] = static_cast<uint8_t>(q[0]);
                out[1] = static_cast<uint8_t>(q[1]);
                out[2] = static_cast<uint8_t>(q[2]);
                out += 4;
            } else {
                put32(q[0] << 21 | q[1] << 11 | q[2]);
                ++out;
            }
        }
        uint8_t* normals = frameBytes + static_cast<size_t>(frameSize) * f + kFrameHeaderSize + (vertexBytes - 1);
        if (!chosen.empty()) {
            // Every position of a vertex chose its entry: the vertex keeps it.
            const uint8_t* entries = chosen.data() + f * positions;
            for (size_t v = 0; v < firstPosition.size(); ++v)
                normals[v * static_cast<size_t>(vertexBytes)] = entries[firstPosition[v]];
            return;
        }
        FrameNormals(source.frames[f], faces, vertexOf, normalSources, own.sum, own.nearest, normals,
                     static_cast<size_t>(vertexBytes));
    };

    std::vector<Scratch> scratch(threads);
    for (Scratch& own : scratch)
        if (chosen.empty())
            own.sum.resize(firstPosition.size());
    RunInParallel(
        numFrames, threads, [&](size_t f, size_t thread) { packFrame(f, scratch[thread]); },
        [&](size_t done) {
            if (progress)
                progress(static_cast<int32_t>(done), static_cast<int32_t>(numFrames));
        });
    listsMade();
    checkFileSize();
    BuildStats& stats = built.stats;
    for (size_t f = 0; f < numFrames; ++f) {
        if (results[f].tooFarApart)
            throw QorError(FrameLabel(source, f) + ": its positions lie too far apart for a frame to hold");
        stats.largestError = std::max(stats.largestError, results[f].largestError);
        stats.largestErrorSteps = std::max(stats.largestErrorSteps, results[f].largestErrorSteps);
    }
    const int32_t offsetGlCommands = w.At();
    for (int32_t word : words)
        w.I32(word);
    const int32_t offsetEnd = w.At();

    Writer h;
    h.bytes.assign(kMagic, kMagic + 4);
    h.I32(options.version);
    for (int a = 0; a < 3; ++a)
        h.F32(first.lo[a] + (first.hi[a] - first.lo[a]) / 2);
    for (int64_t v : {frameSize, int64_t(source.skins.size()), numVertices, int64_t(texCoords.size()),
                      int64_t(triangles.size()), int64_t(words.size()), int64_t(numFrames), int64_t(0)})
        h.I32(static_cast<int32_t>(v));
    for (int32_t v : {offsetSkins, offsetTexCos, offsetTriangles, offsetFrames, offsetGlCommands, offsetEnd, offsetEnd})
        h.I32(v);
    std::copy(h.bytes.begin(), h.bytes.end(), w.bytes.begin());
    built.bytes = std::move(w.bytes);

    stats.vertices = static_cast<int32_t>(numVertices);
    stats.triangles = static_cast<int32_t>(triangles.size());
    stats.frames = static_cast<int32_t>(numFrames);
    stats.lists = lists;
    stats.verticesSentPerTriangle = double(sent) / double(triangles.size());
    return built;
}

} // namespace

BuiltModel BuildMvm(const SourceModel& source, const BuildOptions& options)
{
    return BuildMvm(source, options, {});
}

BuiltModel BuildMvm(const SourceModel& source, const BuildOptions& options, const BuildProgress& progress)
{
    return RaiseOutOfMemoryFrom([&] { return Build(source, options, progress); });
}

std::string BuildSummary(const BuildStats& stats)
{
    char numbers[128];
    std::snprintf(numbers, sizeof numbers, "%.2f vertices sent per triangle, largest error %.3g (%.2f steps)",
                  stats.verticesSentPerTriangle, stats.largestError, stats.largestErrorSteps);
    const std::string apart =
        stats.keptApart > 0 ? " (" + std::to_string(stats.keptApart) + " kept apart for their normals)" : "";
    return std::to_string(stats.vertices) + " vertices" + apart + ", " + std::to_string(stats.triangles) + " triangles, " +
           std::to_string(stats.frames) + " frames, " + std::to_string(stats.lists) + " lists, " + numbers;
}
