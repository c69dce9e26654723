/*
 * Gathers what a model holds into a ModelInfo and writes it out as text or as JSON. ReadModelInfo
 * loads the bytes, works out a bounding box per frame, groups the frame names into sequences,
 * counts vertices that differ only in their normals and summarises the GL command lists.
 * ModelInfoText and ModelInfoJson work from that result alone and never go back to the model's
 * bytes. Bad versions are reported by exception, while damaged command lists just end the summary
 * early.
 */
#include "mvm/modelinfo.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <nlohmann/json.hpp>

#include "platform/bytereader.h"
#include "platform/ioerror.h"
#include "mvm/framewalk.h"

namespace {

// The shortest text that reads back as the same float.
std::string Number(float value)
{
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    // to_chars writes no terminating NUL, so the string is built from the end pointer it returns.
    return ec == std::errc() ? std::string(buf, end) : std::string("?");
}

std::string Triple(const std::array<float, 3>& v)
{
    std::string out = "(";
    out += Number(v[0]);
    out += ", ";
    out += Number(v[1]);
    out += ", ";
    out += Number(v[2]);
    out += ")";
    return out;
}

std::string Magic(const TModelHeader& h)
{
    // The field has four bytes and need not contain a NUL, so the length is limited to 4 as well.
    size_t n = 0;
    while (n < 4 && h.magic[n] != 0)
        ++n;
    return std::string(h.magic, n);
}

// Latin-1 names as UTF-8 for JSON, which must be UTF-8.
std::string Utf8(const std::string& latin1)
{
    std::string out;
    for (unsigned char c : latin1) {
        if (c < 0x80) {
            out += char(c);
        } else {
            // Codes from 0x80 up take two bytes: 0xE9 becomes 0xC3 (0xC0 | 3) and 0xA9 (0x80 |
            // 0x29). The shift binds tighter than the |.
            out += char(0xC0 | c >> 6);
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// How many vertices share their place in every frame with another vertex
// but differ from all of them in a normal index in some frame: per place,
// the different series of normal indices beyond the first.
int64_t VerticesKeptApart(const TModel& m, int64_t vertices)
{
    const size_t size = m.version == 1 ? 4 : 5, frames = size_t(m.numFrames);
    // A single vertex has nothing to share its place with, and without frames there are no places
    // to compare.
    if (vertices < 2 || frames == 0)
        return 0;
    // The stored position without the normal byte, as one integer. Within a frame all vertices
    // have the same scale and translate, so equal stored values mean equal places and no float
    // comparison is needed.
    const auto place = [&](size_t v, size_t f) {
        const uint8_t* p = m.frames.data() + f * size_t(m.frameSize) + kFrameHeaderSize + v * size;
        return m.version == 1 ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 : GetU32(p);
    };
    const auto normal = [&](size_t v, size_t f) {
        return m.frames[f * size_t(m.frameSize) + kFrameHeaderSize + v * size + size - 1];
    };
    // Two hashes over all frames, one of the positions and one of the normal indices, with the
    // vertex they belong to so that the real data can be compared later.
    struct Key {
        uint64_t place, normals;
        uint32_t vertex;
    };
    std::vector<Key> keys(static_cast<size_t>(vertices));
    for (size_t v = 0; v < keys.size(); ++v) {
        uint64_t a = 1469598103934665603ull, b = a;
        // Each step mixes in the next frame's value, so the hash depends on the whole series and
        // its order. Vertices that coincide in just some frames normally get different place
        // hashes.
        for (size_t f = 0; f < frames; ++f) {
            a = (a ^ place(v, f)) * 1099511628211ull;
            b = (b ^ normal(v, f)) * 1099511628211ull;
        }
        keys[v] = {a, b, uint32_t(v)};
    }
    // Hashes first; series compared whole only where the hashes agree.
    const auto samePlace = [&](const Key& x, const Key& y) {
        if (x.place != y.place)
            return false;
        for (size_t f = 0; f < frames; ++f)
            if (place(x.vertex, f) != place(y.vertex, f))
                return false;
        return true;
    };
    const auto sameNormals = [&](const Key& x, const Key& y) {
        if (x.normals != y.normals)
            return false;
        for (size_t f = 0; f < frames; ++f)
            if (normal(x.vertex, f) != normal(y.vertex, f))
                return false;
        return true;
    };
    // Brings equal places together and, within them, equal normals, so that the loops below
    // compare neighbours instead of every pair.
    std::sort(keys.begin(), keys.end(), [](const Key& x, const Key& y) {
        return x.place != y.place ? x.place < y.place : x.normals < y.normals;
    });
    int64_t apart = 0;
    std::vector<Key> run, rest, series;
    for (size_t from = 0, to; from < keys.size(); from = to) {
        // Finds the end of the run [from, to) with the same place hash.
        for (to = from + 1; to < keys.size() && keys[to].place == keys[from].place;)
            ++to;
        // A run of one place hash: the places it holds one after the other
        // (one, but for a collision), each in the order of its normals'
        // hashes, so that equal series of normals follow one another.
        run.assign(keys.begin() + std::ptrdiff_t(from), keys.begin() + std::ptrdiff_t(to));
        // Each pass settles the place of run[0] and moves vertices of other places to rest for the
        // next pass. run[0] always matches itself, so each pass shortens the run and the loop
        // ends.
        while (!run.empty()) {
            rest.clear();
            series.clear();
            int64_t different = 0;
            for (const Key& k : run) {
                if (!samePlace(run[0], k)) {
                    rest.push_back(k);
                    continue;
                }
                // series holds only the distinct series under the current normals hash. Once the
                // hash changes, the earlier ones cannot match again because the keys are sorted by
                // it.
                if (!series.empty() && series.back().normals != k.normals)
                    series.clear();
                if (std::none_of(series.begin(), series.end(), [&](const Key& s) { return sameNormals(s, k); })) {
                    series.push_back(k);
                    ++different;
                }
            }
            // The first series needs no extra vertex. Four vertices at one place with the series
            // A, A, B and C have 3 different ones and add 2.
            apart += different - 1;
            run.swap(rest);
        }
    }
    return apart;
}

} // namespace

// Throws QorError for a version other than 1 or 2; whatever the header reader or the loader throws
// passes through to the caller as well.
ModelInfo ReadModelInfo(std::span<const uint8_t> bytes)
{
    ModelInfo info;
    info.header = ReadModelHeader(bytes);
    if (info.header.version != 1 && info.header.version != 2)
        throw QorError("Wrong model version: " + std::to_string(info.header.version));
    TModel m;
    LoadModelFromBytes(m, bytes);

    for (int i = 0; i < m.numSkins; ++i)
        info.skins.push_back(SkinName(m, i));

    const int64_t vertexBytes = m.version == 1 ? 4 : 5;
    // Counts the vertices that fit in a frame's bytes, which can differ from the header's
    // numVertices: version 2 with frameSize 90 gives (90 - 40) / 5 = 10.
    const int64_t vertices = m.frameSize >= kFrameHeaderSize ? (m.frameSize - kFrameHeaderSize) / vertexBytes : 0;
    for (int32_t f = 0; f < m.numFrames && m.frameSize >= kFrameHeaderSize; ++f) {
        const uint8_t* frame = m.frames.data() + size_t(f) * size_t(m.frameSize);
        FrameInfo fi;
        fi.name = FrameName(m, f);
        for (int a = 0; a < 3; ++a) {
            // The scale takes bytes 0 to 11 of the frame and the translate bytes 12 to 23, one
            // float per axis.
            fi.scale[a] = std::bit_cast<float>(GetU32(frame + 4 * a));
            fi.translate[a] = std::bit_cast<float>(GetU32(frame + 12 + 4 * a));
        }
        for (int64_t v = 0; v < vertices; ++v) {
            const uint8_t* p = frame + kFrameHeaderSize + v * vertexBytes;
            const UnpackedVertex q = m.version == 1 ? UnpackedVertex{p[0], p[1], p[2]} : UnpackVertex(GetU32(p));
            const int32_t steps[3] = {q.x, q.y, q.z};
            for (int a = 0; a < 3; ++a) {
                // The same formula as in WalkModelFrame, so the box encloses the points that are
                // drawn. With scale 0.5 and translate -10, the steps 0 and 40 give -10 and 10.
                const float at = static_cast<float>(steps[a]) * fi.scale[a] + fi.translate[a];
                // The first vertex sets both bounds. Comparing the scaled values, not the steps,
                // keeps the box right for a negative scale, where the largest step gives the
                // lowest point.
                if (v == 0 || at < fi.lo[a])
                    fi.lo[a] = at;
                if (v == 0 || at > fi.hi[a])
                    fi.hi[a] = at;
            }
        }
        info.frames.push_back(fi);
    }
    info.vertices = m.frameSize >= kFrameHeaderSize ? vertices : 0;
    // The guard is needed because VerticesKeptApart reads behind the frame header without checking
    // frameSize itself.
    if (m.frameSize >= kFrameHeaderSize)
        info.keptApart = VerticesKeptApart(m, vertices);

    // The frames the file holds (a frameSize too small for a frame header
    // holds none, whatever numFrames says).
    std::vector<std::string> names;
    for (const FrameInfo& f : info.frames)
        names.push_back(f.name);
    // The names go in frame order, one per entry of info.frames.
    info.sequences = SplitSequences(names);

    const int32_t* words = m.glCommands.data();
    const uint64_t numWords = m.glCommands.size();
    // Steps through the lists by the same layout and bounds test as WalkModelFrame, so a list that
    // runs past the end stops the summary here too.
    for (uint64_t pos = 0; pos < numWords && words[pos] != 0;) {
        const int64_t count = words[pos];
        const uint64_t n = uint64_t(count < 0 ? -count : count);
        if (numWords - pos < 3 || (numWords - pos - 3) / 3 < n)
            break;
        // A list of n vertices makes n - 2 triangles, strip or fan: 5 give 3. The test for n < 2
        // keeps the unsigned subtraction from wrapping.
        info.lists.push_back({count < 0, words[pos + 1], int32_t(n), int32_t(n < 2 ? 0 : n - 2)});
        // Skips the three header words and three words per vertex; a list of 4 vertices takes 15
        // words.
        pos += 3 + 3 * n;
    }
    return info;
}

std::string ModelInfoText(const ModelInfo& info)
{
    const TModelHeader& h = info.header;
    std::string out;
    auto line = [&](const std::string& text) { out += text + "\n"; };
    line("magic: " + Magic(h));
    line("version: " + std::to_string(h.version));
    line("origin: " + Triple({h.origin[0], h.origin[1], h.origin[2]}));
    const std::pair<const char*, int32_t> fields[] = {
        {"frameSize", h.frameSize},         {"numSkins", h.numSkins},         {"numVertices", h.numVertices},
        {"numTexCoords", h.numTexCoords},   {"numTriangles", h.numTriangles}, {"numGlCommands", h.numGlCommands},
        {"numFrames", h.numFrames},         {"numSurfaces", h.numSurfaces},   {"offsetSkins", h.offsetSkins},
        {"offsetTexCos", h.offsetTexCos},   {"offsetTriangles", h.offsetTriangles},
        {"offsetFrames", h.offsetFrames},   {"offsetGlCommands", h.offsetGlCommands},
        {"offsetSurfaces", h.offsetSurfaces}, {"offsetEnd", h.offsetEnd}};
    for (const auto& [name, value] : fields)
        line(std::string(name) + ": " + std::to_string(value));

    line("vertices: " + std::to_string(info.vertices) + ", " + std::to_string(info.keptApart) +
         " kept apart for their normals");
    line("frames: " + std::to_string(info.frames.size()));
    for (size_t f = 0; f < info.frames.size(); ++f) {
        const FrameInfo& fi = info.frames[f];
        line("  " + std::to_string(f) + " " + fi.name + ": box " + Triple(fi.lo) + " to " + Triple(fi.hi));
    }
    line("sequences: " + std::to_string(info.sequences.size()));
    for (const FrameSequence& s : info.sequences)
        line("  " + SequenceLabel(s) + ": frames " + std::to_string(s.first) + " to " + std::to_string(s.Last()));
    line("skins: " + std::to_string(info.skins.size()));
    // ReadModelInfo does not fill skinNotes, so it may be shorter than skins; the size is tested
    // before the note is read.
    for (size_t s = 0; s < info.skins.size(); ++s)
        line("  " + std::to_string(s) + " " + info.skins[s] +
             (s < info.skinNotes.size() && !info.skinNotes[s].empty() ? ": " + info.skinNotes[s] : std::string()));

    int64_t fans = 0, sent = 0, triangles = 0;
    // A plain vector searched in order. It also takes slot numbers outside the skin table, since
    // they are used as keys and not as indices.
    std::vector<std::pair<int32_t, std::array<int64_t, 2>>> perSlot;  // slot -> lists, triangles
    for (const ListInfo& l : info.lists) {
        fans += l.fan;
        sent += l.vertices;
        // Clamped so that lists of 0 or 1 vertices do not subtract from the totals.
        const int64_t drawn = std::max(l.vertices - 2, 0);
        triangles += drawn;
        auto it = std::find_if(perSlot.begin(), perSlot.end(), [&](const auto& p) { return p.first == l.slot; });
        if (it == perSlot.end())
            it = perSlot.insert(perSlot.end(), {l.slot, {0, 0}});
        ++it->second[0];
        it->second[1] += drawn;
    }
    // Each slot appears once, so the order is decided by the slot number alone.
    std::sort(perSlot.begin(), perSlot.end());
    auto count = [](int64_t n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); };
    // Only fans are counted in the loop; the strips are the remaining lists.
    line("lists: " + std::to_string(info.lists.size()) + " (" + count(int64_t(info.lists.size()) - fans, "strip", "strips") +
         ", " + count(fans, "fan", "fans") + "), " + count(triangles, "triangle", "triangles") + ", " +
         count(sent, "vertex", "vertices") + " sent");
    for (const auto& [slot, n] : perSlot)
        line("  slot " + std::to_string(slot) + ": " + count(n[0], "list", "lists") + ", " +
             count(n[1], "triangle", "triangles"));
    return out;
}

std::string ModelInfoJson(const ModelInfo& info)
{
    using json = nlohmann::ordered_json;
    const TModelHeader& h = info.header;
    // Generic because it is given both the header's origin and the std::array fields of a frame.
    auto triple = [](const auto& v) { return json::array({v[0], v[1], v[2]}); };
    // ordered_json keeps the keys in the order written here. The names pass through Utf8 because
    // JSON strings must be valid UTF-8.
    json header = {{"magic", Utf8(Magic(h))},
                   {"version", h.version},
                   {"origin", triple(h.origin)},
                   {"frameSize", h.frameSize},
                   {"numSkins", h.numSkins},
                   {"numVertices", h.numVertices},
                   {"numTexCoords", h.numTexCoords},
                   {"numTriangles", h.numTriangles},
                   {"numGlCommands", h.numGlCommands},
                   {"numFrames", h.numFrames},
                   {"numSurfaces", h.numSurfaces},
                   {"offsetSkins", h.offsetSkins},
                   {"offsetTexCos", h.offsetTexCos},
                   {"offsetTriangles", h.offsetTriangles},
                   {"offsetFrames", h.offsetFrames},
                   {"offsetGlCommands", h.offsetGlCommands},
                   {"offsetSurfaces", h.offsetSurfaces},
                   {"offsetEnd", h.offsetEnd}};
    // Starting from json::array() makes a model without frames give [] where a default value would
    // give null. The same holds for the lists below.
    json frames = json::array();
    for (const FrameInfo& f : info.frames)
        frames.push_back({{"name", Utf8(f.name)},
                          {"scale", triple(f.scale)},
                          {"translate", triple(f.translate)},
                          {"min", triple(f.lo)},
                          {"max", triple(f.hi)}});
    json sequences = json::array();
    for (const FrameSequence& s : info.sequences)
        sequences.push_back({{"name", Utf8(s.shownName)}, {"label", Utf8(SequenceLabel(s))}, {"first", s.first}, {"count", s.count}});
    json skins = json::array();
    for (const std::string& s : info.skins)
        skins.push_back(Utf8(s));
    json lists = json::array();
    for (const ListInfo& l : info.lists)
        lists.push_back({{"type", l.fan ? "fan" : "strip"}, {"slot", l.slot}, {"vertices", l.vertices}, {"triangles", l.triangles}});
    const json vertices = {{"count", info.vertices}, {"keptApartForNormals", info.keptApart}};
    const json doc = {{"header", header}, {"vertices", vertices}, {"frames", frames}, {"sequences", sequences}, {"skins", skins}, {"lists", lists}};
    // Floats that are not finite have no JSON form: they are written as null.
    return doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}
