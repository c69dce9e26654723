/*
 * Collects the parts of a model file through chained calls and serialises them on request. Skins,
 * texture coordinates and triangles are kept as finished file bytes, while frames and command
 * words stay structured until Bytes, because the vertex layout depends on the version set by then.
 * Header derives counts and offsets from these stores and applies the patches last; Bytes writes
 * that header but lays out the sections from the stores alone. Both are const, so a builder can be
 * extended and serialised again.
 */
#include "tests/support/mvmbuilder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <fstream>

namespace {

// Shifting bytes out lowest first gives little-endian output on any host: 0x0102 in two bytes
// becomes 02 01.
void PutLe(std::vector<uint8_t>& out, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutI32(std::vector<uint8_t>& out, int32_t v) { PutLe(out, static_cast<uint32_t>(v), 4); }
void PutF32(std::vector<uint8_t>& out, float f) { PutLe(out, std::bit_cast<uint32_t>(f), 4); }
void PutI16(std::vector<uint8_t>& out, int16_t v) { PutLe(out, static_cast<uint16_t>(v), 2); }

// Writes `text` into exactly `size` bytes, NUL-padded or cut.
void PutFixed(std::vector<uint8_t>& out, const std::string& text, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        out.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
}

} // namespace

MvmBuilder& MvmBuilder::Version(int32_t version)
{
    version_ = version;
    return *this;
}

MvmBuilder& MvmBuilder::Magic(const std::string& magic)
{
    magic_ = magic;
    return *this;
}

MvmBuilder& MvmBuilder::Origin(float x, float y, float z)
{
    origin_ = {x, y, z};
    return *this;
}

MvmBuilder& MvmBuilder::NumVertices(int32_t n)
{
    numVertices_ = n;
    return *this;
}

MvmBuilder& MvmBuilder::Skin(const std::string& name)
{
    // Fixed-size entries let Header recover the number of skins by dividing the byte count.
    PutFixed(skins_, name, kSkinNameSize);
    return *this;
}

MvmBuilder& MvmBuilder::TexCoord(int16_t s, int16_t t)
{
    PutI16(texCoords_, s);
    PutI16(texCoords_, t);
    return *this;
}

MvmBuilder& MvmBuilder::Triangle(int16_t word0, int16_t a, int16_t b, int16_t c)
{
    // A triangle is eight 16-bit words: word0, four zeros, then the three indices. Header relies
    // on these 16 bytes when it counts triangles.
    PutI16(triangles_, word0);
    for (int i = 1; i <= 4; ++i)
        PutI16(triangles_, 0);
    PutI16(triangles_, a);
    PutI16(triangles_, b);
    PutI16(triangles_, c);
    return *this;
}

MvmBuilder& MvmBuilder::Frame(const std::string& name, std::array<float, 3> scale, std::array<float, 3> translate,
                              std::vector<MvmVertex> vertices)
{
    frames_.push_back({name, scale, translate, std::move(vertices)});
    return *this;
}

MvmBuilder& MvmBuilder::FrameSize(int32_t frameSize)
{
    frameSize_ = frameSize;
    return *this;
}

MvmBuilder& MvmBuilder::Strip(int32_t slot, const std::vector<MvmGlVertex>& vertices, int32_t skipped)
{
    // A list is three header words followed by three words per vertex; the floats are stored as
    // their bit patterns, not converted to integers. Fan depends on this shape.
    glWords_.push_back(static_cast<int32_t>(vertices.size()));
    glWords_.push_back(slot);
    glWords_.push_back(skipped);
    for (const auto& v : vertices) {
        glWords_.push_back(v.index);
        glWords_.push_back(std::bit_cast<int32_t>(v.s));
        glWords_.push_back(std::bit_cast<int32_t>(v.t));
    }
    return *this;
}

MvmBuilder& MvmBuilder::Fan(int32_t slot, const std::vector<MvmGlVertex>& vertices, int32_t skipped)
{
    Strip(slot, vertices, skipped);
    // Steps back over the vertex words and the header to reach the count that Strip just wrote:
    // for four vertices that is 15 words from the end. An empty list keeps a count of 0, the same
    // word End writes.
    auto header = glWords_.end() - 3 - 3 * static_cast<std::ptrdiff_t>(vertices.size());
    *header = -*header;
    return *this;
}

MvmBuilder& MvmBuilder::End()
{
    glWords_.push_back(0);
    return *this;
}

MvmBuilder& MvmBuilder::GlWords(const std::vector<int32_t>& words)
{
    glWords_.insert(glWords_.end(), words.begin(), words.end());
    return *this;
}

MvmBuilder& MvmBuilder::Patch(std::function<void(TModelHeader&)> patch)
{
    patches_.push_back(std::move(patch));
    return *this;
}

int32_t MvmBuilder::FrameSizeValue() const
{
    // A negative value means that no size was set, so an explicit 0 is honoured.
    if (frameSize_ >= 0)
        return frameSize_;
    size_t most = 0;
    for (const auto& f : frames_)
        most = std::max(most, f.vertices.size());
    // Three vertices give 40 + 5 * 3 = 55 bytes in version 2 and 40 + 4 * 3 = 52 in version 1. The
    // version is read here, so Version may be called after Frame.
    return kFrameHeaderSize + VertexBytes() * static_cast<int32_t>(most);
}

TModelHeader MvmBuilder::Header() const
{
    TModelHeader h;
    std::memcpy(h.magic, magic_.data(), std::min<size_t>(magic_.size(), 4));
    h.version = version_;
    std::copy(origin_.begin(), origin_.end(), h.origin);
    h.frameSize = FrameSizeValue();
    h.numSkins = static_cast<int32_t>(skins_.size() / kSkinNameSize);
    size_t most = 0;
    for (const auto& f : frames_)
        most = std::max(most, f.vertices.size());
    // As with the frame size, a negative value means unset. This changes only the header field;
    // the frames keep their own vertices.
    h.numVertices = numVertices_ >= 0 ? numVertices_ : static_cast<int32_t>(most);
    h.numTexCoords = static_cast<int32_t>(texCoords_.size() / 4);
    h.numTriangles = static_cast<int32_t>(triangles_.size() / 16);
    h.numGlCommands = static_cast<int32_t>(glWords_.size());
    h.numFrames = static_cast<int32_t>(frames_.size());
    h.numSurfaces = 0;

    // Each offset is the running end of the sections before it, in the order Bytes writes them.
    // OneTriangle in version 2 gives skins at 80, texture coordinates at 144, triangles at 156,
    // frames at 172, commands at 227 and the end at 279.
    int32_t at = 80;
    h.offsetSkins = at;
    at += static_cast<int32_t>(skins_.size());
    h.offsetTexCos = at;
    at += static_cast<int32_t>(texCoords_.size());
    h.offsetTriangles = at;
    at += static_cast<int32_t>(triangles_.size());
    h.offsetFrames = at;
    at += h.frameSize * h.numFrames;
    h.offsetGlCommands = at;
    at += 4 * h.numGlCommands;
    h.offsetSurfaces = at;
    h.offsetEnd = at;

    // Patches run in the order they were added, each seeing the changes of those before it.
    // Nothing is recomputed afterwards, so a changed count does not move any offset.
    for (const auto& patch : patches_)
        patch(h);
    return h;
}

std::vector<uint8_t> MvmBuilder::Bytes() const
{
    TModelHeader h = Header();
    std::vector<uint8_t> out;
    for (char c : h.magic)
        out.push_back(static_cast<uint8_t>(c));
    PutI32(out, h.version);
    for (float f : h.origin)
        PutF32(out, f);
    // The order of this list is the field order in the file. Magic, version and origin take 20
    // bytes and these fifteen fields 60, which makes the 80 at which Header starts the sections.
    for (int32_t v : {h.frameSize, h.numSkins, h.numVertices, h.numTexCoords, h.numTriangles, h.numGlCommands,
                      h.numFrames, h.numSurfaces, h.offsetSkins, h.offsetTexCos, h.offsetTriangles, h.offsetFrames,
                      h.offsetGlCommands, h.offsetSurfaces, h.offsetEnd})
        PutI32(out, v);

    out.insert(out.end(), skins_.begin(), skins_.end());
    out.insert(out.end(), texCoords_.begin(), texCoords_.end());
    out.insert(out.end(), triangles_.begin(), triangles_.end());

    // Sections are laid out from the builder's own frame size, whatever a
    // patch says the header holds.
    const size_t frameSize = static_cast<size_t>(std::max(FrameSizeValue(), 0));
    for (const auto& f : frames_) {
        std::vector<uint8_t> frame;
        for (float v : f.scale)
            PutF32(frame, v);
        for (float v : f.translate)
            PutF32(frame, v);
        PutFixed(frame, f.name, kFrameNameSize);
        for (const auto& v : f.vertices) {
            if (version_ == 1) {
                // The cast keeps the low byte only, so a coordinate of 300 is stored as 44.
                for (uint32_t c : {v.x, v.y, v.z})
                    frame.push_back(static_cast<uint8_t>(c));
            } else {
                // Masking before the shift stops a wide value from spilling into its neighbour.
                // For x 1, y 2, z 3 the word is 0x201003, written as 03 10 20 00.
                PutLe(frame, (v.x & 0x7FFu) << 21 | (v.y & 0x3FFu) << 11 | (v.z & 0x7FFu), 4);
            }
            frame.push_back(v.normal);
        }
        // Pads or cuts each frame to the same stride; without it the command words would not start
        // where Header places them.
        frame.resize(frameSize, 0);
        out.insert(out.end(), frame.begin(), frame.end());
    }
    for (int32_t w : glWords_)
        PutI32(out, w);
    return out;
}

void MvmBuilder::WriteTo(const std::string& path) const
{
    auto bytes = Bytes();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

MvmBuilder MvmBuilder::OneTriangle(int32_t version)
{
    MvmBuilder b;
    // Coordinates of at most 10 fit both vertex layouts, so either version describes the same
    // triangle.
    b.Version(version)
        .Skin("models/test/skin.wal")
        .TexCoord(0, 0)
        .TexCoord(63, 0)
        .TexCoord(0, 63)
        .Triangle(1, 0, 1, 2)
        .Frame("frame1", {1, 1, 1}, {0, 0, 0}, {{0, 0, 0, 0}, {10, 0, 0, 5}, {0, 10, 0, 7}})
        .Strip(0, {{0, 0.f, 0.f}, {1, 1.f, 0.f}, {2, 0.f, 1.f}})
        .End();
    return b;
}

TModel ModelWithSkins(const std::vector<std::string>& names)
{
    TModel m;
    m.numSkins = static_cast<int32_t>(names.size());
    // The zero fill pads each name up to the next slot. The copy below takes a name's whole
    // length, so names are expected to fit in kSkinNameSize bytes.
    m.skins.assign(names.size() * kSkinNameSize, 0);
    for (size_t i = 0; i < names.size(); ++i)
        std::copy(names[i].begin(), names[i].end(), m.skins.begin() + long(i * kSkinNameSize));
    m.glCommands = {0};
    return m;
}

MvmBuilder BoxModel(const std::vector<BoxFrame>& frames, float size, const std::vector<std::string>& skins)
{
    MvmBuilder b;
    b.Version(2);
    for (const auto& skin : skins)
        b.Skin(skin);
    std::vector<MvmVertex> corners;
    // The bits of the corner number choose the axes: bit 0 is x, bit 1 y, bit 2 z, so corner 5
    // lies at (100, 0, 100).
    for (uint32_t i = 0; i < 8; ++i)
        corners.push_back({i & 1 ? 100u : 0u, i & 2 ? 100u : 0u, i & 4 ? 100u : 0u, 5});
    // Stored coordinates run from 0 to 100, so this scale makes them span `size`, and the
    // translation moves the middle onto the centre. Size 40 around 0 gives scale 0.4 and
    // translation -20, hence -20 to 20.
    const float scale = size / 100;
    for (const BoxFrame& f : frames)
        b.Frame(f.name, {scale, scale, scale}, {f.centre[0] - size / 2, f.centre[1] - size / 2, f.centre[2] - size / 2}, corners);
    // Each face lists its corners in order around the edge, which the strips below rely on.
    const int faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    for (const auto& f : faces) {
        // A strip zigzags, so the last two corners swap places: the first face is sent as 0, 1, 2,
        // 3. The second strip exchanges the middle two, 0, 2, 1, 3, which reverses the winding of
        // both triangles.
        b.Strip(0, {{f[0], 0, 0}, {f[1], 1, 0}, {f[3], 0, 1}, {f[2], 1, 1}});
        b.Strip(0, {{f[0], 0, 0}, {f[3], 0, 1}, {f[1], 1, 0}, {f[2], 1, 1}});
    }
    b.End();
    return b;
}
