/*
 * Looks through a model's bytes and reports what is wrong as a list of errors and warnings.
 * CheckModelBytes works in stages: size, version, header and sections, then the loader, and it
 * returns early when a stage leaves the data unreadable, because the later checks index straight
 * into the loaded buffers. The skin, triangle, frame and GL command checks then run on the same
 * loaded model and report into one shared Findings, which merges repeats by kind. CheckModelFile
 * only adds the reading of the file, and DataDirHolds answers whether a skin can be found in the
 * game data.
 */
#include "mvm/modelcheck.h"

#include <bit>
#include <climits>
#include <cmath>
#include <map>

#include "pak/pakarchive.h"
#include "pak/pakfiles.h"
#include "platform/bytereader.h"
#include "platform/fileio.h"
#include "platform/ioerror.h"
#include "mvm/models.h"
#include "mvm/normals.h"

namespace {

// Upper bound of the package search in DataDirHolds, which normally ends sooner, at the first
// number without a file.
constexpr int kMaxPakNumber = 256;

// Problems of one kind are told once, with how many there were.
class Findings {
public:
    void Error(const std::string& kind, const std::string& text) { Add(false, kind, text); }
    void Warning(const std::string& kind, const std::string& text) { Add(true, kind, text); }

    // Gives one line per kind, in the order the kinds were first reported. A kind reported three
    // times shows its first text followed by "(and 2 more like it)".
    std::vector<ModelProblem> Lines() const
    {
        std::vector<ModelProblem> out;
        for (const Entry& e : entries_) {
            std::string text = e.first.text;
            if (e.count > 1)
                text += " (and " + std::to_string(e.count - 1) + " more like it)";
            out.push_back({e.first.warning, text});
        }
        return out;
    }

private:
    // The text of the first report stands for the whole kind; later reports only raise the count.
    struct Entry {
        std::string kind;
        ModelProblem first;
        uint64_t count = 0;
    };
    // The kind string decides what is merged, so a caller that wants a line per item puts the
    // item's number or name into the kind.
    void Add(bool warning, const std::string& kind, const std::string& text)
    {
        auto it = index_.find(kind);
        if (it == index_.end()) {
            it = index_.emplace(kind, entries_.size()).first;
            // The count starts at 0 because the increment below runs for new and known kinds
            // alike.
            entries_.push_back({kind, {warning, text}, 0});
        }
        ++entries_[it->second].count;
    }
    std::vector<Entry> entries_;
    // Maps a kind to its position in entries_. Positions stay valid because entries are only ever
    // appended.
    std::map<std::string, size_t> index_;
};

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// One run of equal-sized entries in the file, as the header describes it. entrySize is 64 bits
// wide so that the size arithmetic is not done in 32 bits.
struct Section {
    const char* name;
    int32_t count;
    int64_t entrySize;
    int32_t offset;
};

float FloatAt(const uint8_t* p) { return std::bit_cast<float>(GetU32(p)); }

// Checks the header's counts and sections; false when a section cannot be
// read (the loader would fail), so the sections are not looked into.
bool CheckHeader(const TModelHeader& h, uint64_t fileSize, Findings& out)
{
    // Cleared only by problems that make a section impossible to read. Other errors are recorded
    // and the check goes on.
    bool readable = true;
    const struct {
        const char* name;
        int32_t value;
    } counts[] = {{"frameSize", h.frameSize},       {"numSkins", h.numSkins},     {"numVertices", h.numVertices},
                  {"numTexCoords", h.numTexCoords}, {"numTriangles", h.numTriangles},
                  {"numGlCommands", h.numGlCommands}, {"numFrames", h.numFrames}, {"numSurfaces", h.numSurfaces}};
    // Each field has its own kind, so two negative counts give two lines.
    for (const auto& c : counts)
        if (c.value < 0) {
            out.Error(std::string("negative ") + c.name, std::string(c.name) + " is negative (" + std::to_string(c.value) + ")");
            readable = false;
        }
    if (h.numSkins > kSkinSlots)
        out.Error("skins", "numSkins is " + std::to_string(h.numSkins) + "; the viewer has slots for " +
                               std::to_string(kSkinSlots) + " skins");

    // A vertex takes three coordinate bytes in version 1 and a packed 32-bit word in version 2,
    // plus one normal byte in both. With 10 vertices in version 2 the frame size must be 40 + 5 x
    // 10 = 90. The 64-bit type keeps the product from overflowing for large counts.
    const int64_t vertexBytes = h.version == 1 ? 4 : 5;
    if (h.frameSize >= 0 && h.numVertices >= 0 && h.frameSize != kFrameHeaderSize + vertexBytes * h.numVertices)
        out.Error("frameSize", "frameSize " + std::to_string(h.frameSize) + " is not 40 + " +
                                   std::to_string(h.numVertices) + " vertices x " + std::to_string(vertexBytes) + " = " +
                                   std::to_string(kFrameHeaderSize + vertexBytes * h.numVertices));
    // With no frames a short frameSize does no harm, so it is reported only when numFrames is
    // positive.
    if (h.frameSize >= 0 && h.frameSize < kFrameHeaderSize && h.numFrames > 0)
        out.Error("short frames", "frameSize " + std::to_string(h.frameSize) + " leaves no room for the 40-byte frame header");

    const Section sections[] = {{"skin name", h.numSkins, kSkinNameSize, h.offsetSkins},
                                {"texture coordinate", h.numTexCoords, kTexCoordSize, h.offsetTexCos},
                                {"triangle", h.numTriangles, kTriangleSize, h.offsetTriangles},
                                {"frame", h.numFrames, h.frameSize, h.offsetFrames},
                                {"GL command", h.numGlCommands, 4, h.offsetGlCommands}};
    for (const Section& s : sections) {
        // Negative values were reported above. They must not reach the unsigned conversion below,
        // which would turn them into huge sizes.
        if (s.count < 0 || s.entrySize < 0)
            continue;
        const uint64_t size = uint64_t(s.count) * uint64_t(s.entrySize);
        // An empty section is never read, so its offset may hold anything.
        if (size == 0)
            continue;
        const std::string what = std::string("the ") + s.name + " section (" + std::to_string(s.count) + " x " +
                                 std::to_string(s.entrySize) + " bytes at offset " + std::to_string(s.offset) + ")";
        // The sign is tested first so that the conversion to unsigned in the next test is
        // meaningful. For example, 100 GL commands of 4 bytes at offset 700 end at 1100, which
        // fails in a file of 1000 bytes.
        if (s.offset < 0) {
            out.Error(std::string("offset ") + s.name, what + " starts before the file");
            readable = false;
        } else if (size > uint64_t(INT32_MAX) || uint64_t(s.offset) + size > fileSize) {
            out.Error(std::string("past end ") + s.name,
                      what + " runs past the end of the file (" + std::to_string(fileSize) + " bytes)");
            readable = false;
        }
    }
    // Only a warning, and readable stays as it is: none of the sections checked above is located
    // through offsetEnd.
    if (h.offsetEnd < 0 || uint64_t(h.offsetEnd) > fileSize)
        out.Warning("offsetEnd", "offsetEnd " + std::to_string(h.offsetEnd) + " lies past the end of the file (" +
                                     std::to_string(fileSize) + " bytes)");
    return readable;
}

// Relies on CheckHeader having accepted the skin section, so that numSkins entries of
// kSkinNameSize bytes are there to read.
void CheckSkins(const TModel& m, const CheckOptions& options, Findings& out)
{
    for (int i = 0; i < m.numSkins; ++i) {
        const uint8_t* entry = m.skins.data() + size_t(i) * kSkinNameSize;
        bool nul = false;
        // The loop stops at the first NUL; nul stays false only when all the bytes of the entry
        // are non-zero.
        for (int k = 0; k < kSkinNameSize && !nul; ++k)
            nul = entry[k] == 0;
        const std::string name = SkinName(m, i);
        // The index in the first kind gives each unterminated name its own line, while skins with
        // an empty name share one.
        if (!nul)
            out.Error("skin NUL " + std::to_string(i), "skin " + std::to_string(i) + " has no NUL in its 64 bytes");
        else if (name.empty())
            out.Warning("skin empty", "skin " + std::to_string(i) + " has no name");
        // The name is part of the kind, so a missing skin listed twice gives one line with a
        // count. The directory search comes last in the condition because it touches the disk.
        if (!options.dataDir.empty() && !name.empty() && !DataDirHolds(options.dataDir, name))
            out.Warning("skin missing " + name, "skin " + Quoted(name) + " is not in " + options.dataDir);
    }
}

// numVertices must be the number that fits in the frame's bytes, not the header's count, since the
// normal of every vertex is read from the frame without a further bounds check.
void CheckFrames(const TModel& m, int64_t numVertices, Findings& out)
{
    // Such frames have no complete header to read floats from, and CheckHeader has already
    // reported the size.
    if (m.frameSize < kFrameHeaderSize)
        return;
    const int64_t vertexBytes = m.version == 1 ? 4 : 5;
    // Holds the first frame with each name. If frames 0, 1 and 2 share a name, the pairs found are
    // 0 and 1, then 0 and 2.
    std::map<std::string, int32_t> firstOfName;
    for (int32_t f = 0; f < m.numFrames; ++f) {
        const uint8_t* frame = m.frames.data() + size_t(f) * size_t(m.frameSize);
        const std::string name = FrameName(m, f);
        const std::string label = "frame " + std::to_string(f) + " (" + Quoted(name) + ")";
        // Floats 0 to 2 are the scale and 3 to 5 the translate. The break makes a frame count once
        // however many of its six values are bad.
        for (int k = 0; k < 6; ++k)
            if (!std::isfinite(FloatAt(frame + 4 * k))) {
                out.Error("frame not finite", label + ": its " + (k < 3 ? "scale" : "translate") + " is not a finite number");
                break;
            }
        auto [it, added] = firstOfName.emplace(name, f);
        if (!added)
            out.Warning("frame name repeats", "frame name " + Quoted(name) + " repeats (frames " +
                                                  std::to_string(it->second) + " and " + std::to_string(f) + ")");
        for (int64_t v = 0; v < numVertices; ++v) {
            // The normal index is the last byte of a vertex in both versions: byte 3 of 4 or byte
            // 4 of 5.
            const uint8_t normal = frame[kFrameHeaderSize + v * vertexBytes + vertexBytes - 1];
            if (normal >= kNumVertexNormals)
                out.Warning("normal index", label + ": vertex " + std::to_string(v) + " has normal index " +
                                                std::to_string(normal) + ", past the table's " +
                                                std::to_string(kNumVertexNormals));
        }
    }
}

// numVertices here is the header's count, unlike the frame and GL command checks, which use the
// count that fits in a frame.
void CheckTriangles(const TModel& m, int32_t numVertices, Findings& out)
{
    for (int64_t k = 0; k < m.numTriangles; ++k) {
        const uint8_t* t = m.triangles.data() + size_t(k) * kTriangleSize;
        for (int w = 1; w <= 3; ++w) {
            // Little-endian 16-bit values at bytes 2 to 7 of the entry. The cast restores the
            // sign, so the bytes FF FF become -1 and fail the range test instead of passing for
            // 65535.
            const int16_t v = static_cast<int16_t>(t[2 * w] | t[2 * w + 1] << 8);
            if (v < 0 || v >= numVertices)
                out.Error("triangle vertex", "triangle " + std::to_string(k) + ": vertex index " + std::to_string(v) +
                                                 " is not one of the " + std::to_string(numVertices) + " vertices");
        }
        const ModelTriangle tri = TriangleAt(m, k);
        for (int16_t tc : tri.texCoords)
            if (tc < 0 || tc >= m.numTexCoords)
                out.Error("triangle texcoord", "triangle " + std::to_string(k) + ": texture coordinate index " +
                                                   std::to_string(tc) + " is not one of the " +
                                                   std::to_string(m.numTexCoords) + " texture coordinates");
    }
    for (int64_t k = 0; k < m.numTexCoords; ++k) {
        const ModelTexCoord tc = TexCoordAt(m, k);
        if (tc.s < 0 || tc.t < 0)
            out.Warning("texcoord negative", "texture coordinate " + std::to_string(k) + " (" + std::to_string(tc.s) +
                                                 ", " + std::to_string(tc.t) + ") lies outside its skin");
    }
}

// The GL command lists, as the frame drawing walks them.
void CheckGlCommands(const TModel& m, int64_t frameVertices, Findings& out)
{
    // The walk follows the same layout as WalkModelFrame: a count, a slot and one more word, then
    // three words per vertex. It goes on past a bad vertex index so that the rest of the list is
    // still checked.
    const int32_t* words = m.glCommands.data();
    const uint64_t numWords = uint64_t(m.numGlCommands);
    // One flag per frame vertex, set when a list names it. Without any usable frame it is empty
    // and no vertex is reported as unused.
    std::vector<uint8_t> used(size_t(std::max<int64_t>(frameVertices, 0)), 0);
    uint64_t pos = 0;
    bool ended = false;
    while (pos < numWords) {
        // 64 bits, so that negating the smallest int32 value below is defined.
        const int64_t count = words[pos];
        if (count == 0) {
            ended = true;
            break;
        }
        const std::string at = "GL command list at word " + std::to_string(pos);
        const uint64_t n = uint64_t(count < 0 ? -count : count);
        // The left test guards the unsigned subtraction in the right one. With 9 words left, (9 -
        // 3) / 3 = 2 vertices fit, so a list of 3 is refused.
        if (numWords - pos < 3 || (numWords - pos - 3) / 3 < n) {
            out.Error("list past end", at + " (" + std::to_string(n) + " vertices) runs past the end of its section (" +
                                           std::to_string(numWords) + " words)");
            // The start of the next list is unknown from here, so the checks for the end marker
            // and for unused vertices are left out; their answers would mean nothing.
            return;
        }
        const int32_t slot = words[pos + 1];
        if (slot < 0 || slot >= kSkinSlots)
            out.Error("list slot", at + " uses skin slot " + std::to_string(slot) + ", outside 0.." +
                                       std::to_string(kSkinSlots - 1));
        else if (slot >= m.numSkins)
            out.Warning("list slot", at + " uses skin slot " + std::to_string(slot) + ", but the model has " +
                                         std::to_string(m.numSkins) + " skins (drawn without a texture)");
        if (n < 3)
            out.Warning("short list", at + " has " + std::to_string(n) + " vertices, too few to draw a triangle");
        pos += 3;
        std::vector<int32_t> list;
        // The bounds test above limits n to what the section holds, so a wild count cannot ask for
        // a huge allocation.
        list.reserve(size_t(n));
        for (uint64_t k = 0; k < n; ++k, pos += 3) {
            const int32_t index = words[pos];
            const float s = std::bit_cast<float>(words[pos + 1]), t = std::bit_cast<float>(words[pos + 2]);
            // An index out of range must not reach used, which has one element per frame vertex.
            if (index < 0 || index >= frameVertices)
                out.Error("list vertex", at + ": vertex index " + std::to_string(index) + " is not one of the frame's " +
                                             std::to_string(std::max<int64_t>(frameVertices, 0)) + " vertices");
            else
                used[size_t(index)] = 1;
            // Finiteness is tested first because every comparison with NaN is false, which would
            // let NaN through the range test. The edges 0 and 1 count as inside.
            if (!std::isfinite(s) || !std::isfinite(t))
                out.Error("list texcoord finite", at + ": a texture coordinate is not a finite number");
            else if (s < 0 || s > 1 || t < 0 || t > 1)
                out.Warning("list texcoord outside", at + ": texture coordinates (" + std::to_string(s) + ", " +
                                                         std::to_string(t) + ") lie outside the skin");
            // Indices out of range are kept too, so that the later corners keep their places in
            // the triangles below.
            list.push_back(index);
        }
        // A strip's triangle k uses entries k, k + 1 and k + 2; a fan's uses entry 0 instead of k.
        // A fan of 7, 8, 9, 7 gives (7, 8, 9) and (7, 9, 7), and the second is reported at vertex
        // 7. Writing the condition as k + 2 < size avoids an unsigned wrap for lists of fewer than
        // two entries.
        for (size_t k = 0; k + 2 < list.size(); ++k) {
            const int32_t a = count < 0 ? list[0] : list[k], b = list[k + 1], c = list[k + 2];
            if (a == b || b == c || a == c)
                out.Warning("degenerate", at + ": triangle " + std::to_string(k) + " is degenerate (two corners at vertex " +
                                              std::to_string(a == b || a == c ? a : b) + ")");
        }
    }
    // Reached without a 0 when the lists fill the section exactly, and also when the section is
    // empty.
    if (!ended)
        out.Error("no end", "the GL commands do not end with 0");
    uint64_t unused = 0;
    int64_t firstUnused = -1;
    for (size_t v = 0; v < used.size(); ++v)
        if (!used[v]) {
            // The old value is compared, so only the first unused vertex is remembered.
            if (unused++ == 0)
                firstUnused = int64_t(v);
        }
    if (unused > 0)
        out.Warning("unused vertices", std::to_string(unused) + " of the " + std::to_string(used.size()) +
                                           " vertices are used by no list (the first: " + std::to_string(firstUnused) + ")");
}

} // namespace

bool DataDirHolds(const std::string& dataDir, const std::string& gamePath)
{
    // Loose files are tried first, and only for paths that LooseLookupAllowed accepts.
    if (LooseLookupAllowed(gamePath) && FileExists(dataDir + "/" + DosPath(gamePath)))
        return true;
    for (int n = 1; n <= kMaxPakNumber; ++n) {
        const std::string pak = dataDir + "/pak" + std::to_string(n) + ".pak";
        PakFileStamp stamp;
        // A gap ends the search: with pak1.pak and pak3.pak present, pak3.pak is not looked at.
        if (!StampPakFile(pak, stamp))
            break;
        // The try block is inside the loop so that an unreadable package is passed over and the
        // next number is still tried.
        try {
            auto directory = PakDirectories().Get(pak, stamp);
            if (directory->HasMagic() && directory->Find(gamePath) != PakDirectory::npos)
                return true;
        } catch (const QorError&) {
            // A package that cannot be read holds nothing the game could use.
        }
    }
    return false;
}

std::vector<ModelProblem> CheckModelBytes(std::span<const uint8_t> bytes, const CheckOptions& options)
{
    Findings out;
    // Tested before ReadModelHeader so that the header is only read from a buffer that can hold
    // it.
    if (bytes.size() < 80) {
        out.Error("short", "the file is " + std::to_string(bytes.size()) + " bytes long, shorter than the 80-byte header");
        return out.Lines();
    }
    const TModelHeader h = ReadModelHeader(bytes);
    if (h.version != 1 && h.version != 2) {
        out.Error("version", "version " + std::to_string(h.version) + ": the viewer reads versions 1 and 2 only");
        return out.Lines();
    }
    // Everything after this indexes the sections by the header's counts, so it must not run when a
    // section is out of bounds.
    if (!CheckHeader(h, bytes.size(), out))
        return out.Lines();

    TModel m;
    // A refusal by the loader becomes one more error line, added to what the header check found.
    try {
        LoadModelFromBytes(m, bytes);
    } catch (const QorError& e) {
        out.Error("load", std::string("the viewer cannot load it: ") + e.what());
        return out.Lines();
    }
    // What the frame drawing takes for the vertex count: the frame's bytes.
    const int64_t vertexBytes = m.version == 1 ? 4 : 5;
    // With version 2 and frameSize 60 this gives (60 - 40) / 5 = 4, even if the header says 5
    // vertices. A GL list that names vertex 4 is then an error.
    const int64_t frameVertices = m.frameSize >= kFrameHeaderSize && m.numFrames > 0
                                      ? (int64_t(m.frameSize) - kFrameHeaderSize) / vertexBytes
                                      : 0;
    CheckSkins(m, options, out);
    CheckTriangles(m, int32_t(std::min<int64_t>(h.numVertices, INT32_MAX)), out);
    CheckFrames(m, frameVertices, out);
    CheckGlCommands(m, frameVertices, out);
    return out.Lines();
}

std::vector<ModelProblem> CheckModelFile(const std::string& path, const CheckOptions& options)
{
    std::vector<uint8_t> bytes;
    try {
        bytes = ReadFileBytes(path);
    } catch (const QorError& e) {
        // The false marks it as an error, so HasErrors returns true for a file that cannot be
        // read.
        return {{false, std::string("cannot be read: ") + e.what()}};
    }
    return CheckModelBytes(bytes, options);
}

// Warnings alone, or an empty list, give false.
bool HasErrors(const std::vector<ModelProblem>& problems)
{
    for (const auto& p : problems)
        if (!p.warning)
            return true;
    return false;
}
