// The JSON goes through nlohmann-json. Every accessor has a buffer view of its
// own (some readers need one even where the format would allow none), each
// view starts on a 4-byte boundary and all data is little-endian.
#include "meshscope/export/gltfwriter.h"

#include <bit>
#include <cstring>
#include <limits>
#include <new>
#include <nlohmann/json.hpp>

#include "platform/bytereader.h"
#include "platform/ioerror.h"
#include "platform/paths.h"

namespace {

using Json = nlohmann::ordered_json;

// glTF stores component types, buffer targets, filters and wrap modes as OpenGL enum values, so
// these numbers are part of the file format and cannot be renumbered.
constexpr int kFloat = 5126;
constexpr int kUnsignedShort = 5123;
constexpr int kUnsignedInt = 5125;
constexpr int kArrayBuffer = 34962;
constexpr int kElementArrayBuffer = 34963;
constexpr int kLinear = 9729;
constexpr int kRepeat = 10497;

// The viewer's alpha test drops texels of alpha 0.1 or less.
constexpr double kAlphaCutoff = 0.1;

// A GLB holds its whole length in 32 bits.
constexpr uint64_t kLargestGlb = 0xFFFFFFFFull;

// Rounds up to a multiple of four: 5 gives 8, while 8 stays 8.
uint64_t Align4(uint64_t n) { return (n + 3) & ~uint64_t(3); }

// Vertex indices of one primitive: 16 bits while they fit (65535 is kept free,
// as it means "restart" to some readers), else 32 bits.
bool ShortIndices(const ExportPrimitive& p) { return p.vertexCount <= 65535; }

// The binary buffer with its views and accessors.
class BinaryBuffer {
public:
    // Views and accessors refer to one another by array position and views refer to bytes by
    // offset, so the three members may only grow at the end; inserting or removing an entry would
    // shift numbers already handed out.
    std::vector<uint8_t> bytes;
    Json views = Json::array();
    Json accessors = Json::array();

    // Starts a view of `length` bytes at the next 4-byte boundary; the caller
    // appends exactly that many bytes.
    int View(uint64_t length, int target = 0)
    {
        // Zero padding comes first, so that the offset recorded on the next line is the aligned
        // one: after 10 bytes, two zeros are added and the view starts at 12.
        bytes.insert(bytes.end(), static_cast<size_t>(Align4(bytes.size()) - bytes.size()), uint8_t(0));
        Json v = {{"buffer", 0}, {"byteOffset", bytes.size()}, {"byteLength", length}};
        // Target 0 leaves the property out, as for pictures and animation data, which are neither
        // vertex nor index data.
        if (target)
            v["target"] = target;
        views.push_back(std::move(v));
        return static_cast<int>(views.size() - 1);
    }

    // `count` is the number of floats, not of vertices. On a little-endian machine the memory
    // already has the file's byte order and is copied whole; otherwise the values go through
    // PutU32 one by one.
    void AppendFloats(const float* values, size_t count)
    {
        if constexpr (std::endian::native == std::endian::little) {
            const auto* p = reinterpret_cast<const uint8_t*>(values);
            bytes.insert(bytes.end(), p, p + count * 4);
        } else {
            const size_t at = bytes.size();
            bytes.resize(at + count * 4);
            for (size_t i = 0; i < count; ++i)
                PutU32(bytes.data() + at + i * 4, std::bit_cast<uint32_t>(values[i]));
        }
    }

    // Writes no padding of its own: three short indices take 6 bytes, and the next View adds the
    // missing 2. `shortIndices` has to agree with the view length and the component type that the
    // caller declares.
    void AppendIndices(const std::vector<uint32_t>& indices, bool shortIndices)
    {
        const size_t size = shortIndices ? 2 : 4;
        const size_t at = bytes.size();
        bytes.resize(at + indices.size() * size);
        uint8_t* p = bytes.data() + at;
        for (uint32_t i : indices) {
            if (shortIndices) {
                // The cast loses nothing as long as the indices count from the primitive's own
                // first vertex: with at most 65535 vertices the largest is 65534.
                PutU16(p, static_cast<uint16_t>(i));
            } else {
                PutU32(p, i);
            }
            p += size;
        }
    }

    void AppendBytes(const std::vector<uint8_t>& data) { bytes.insert(bytes.end(), data.begin(), data.end()); }

    // Bounds come as a pair: `max` is written only when `min` is given, so passing `max` alone has
    // no effect.
    int Accessor(int view, int componentType, size_t count, const char* type, Json min = nullptr, Json max = nullptr)
    {
        Json a = {{"bufferView", view}, {"componentType", componentType}, {"count", count}, {"type", type}};
        if (!min.is_null()) {
            a["min"] = std::move(min);
            a["max"] = std::move(max);
        }
        accessors.push_back(std::move(a));
        return static_cast<int>(accessors.size() - 1);
    }

    // A view and an accessor of three floats a vertex, with the bounds that
    // positions need.
    int Vec3(const float* values, uint32_t count, bool bounds)
    {
        const int view = View(uint64_t(count) * 12, kArrayBuffer);
        AppendFloats(values, size_t(count) * 3);
        if (!bounds)
            return Accessor(view, kFloat, count, "VEC3");
        // The bounds start from the first vertex, so `count` must be at least 1 here; an empty
        // primitive would make this read past the data.
        float lo[3], hi[3];
        for (int c = 0; c < 3; ++c)
            lo[c] = hi[c] = values[c];
        for (size_t i = 0; i < size_t(count) * 3; i += 3) {
            for (int c = 0; c < 3; ++c) {
                lo[c] = std::min(lo[c], values[i + size_t(c)]);
                hi[c] = std::max(hi[c], values[i + size_t(c)]);
            }
        }
        return Accessor(view, kFloat, count, "VEC3", Json{lo[0], lo[1], lo[2]}, Json{hi[0], hi[1], hi[2]});
    }
};

// The bytes of the buffer, known before anything is allocated, so that a
// model too large for the format is refused up front.
uint64_t BufferSize(const GltfExport& what)
{
    // Mirrors the views that BuildDocument makes, with their padding, so a new view there needs a
    // term here. One primitive of 3 vertices and 3 indices in 2 frames takes 96 bytes for base and
    // texture coordinates, 8 for the indices and 144 for the targets, 248 in all. Pictures are
    // counted even for a `.gltf`, which keeps them in files of their own, so there the sum is an
    // upper bound.
    const ExportMesh& mesh = *what.mesh;
    const uint64_t frames = mesh.frames.size();
    uint64_t size = 0;
    for (const auto& p : mesh.primitives) {
        const uint64_t vc = p.vertexCount;
        size += Align4(vc * 12) * 2 + Align4(vc * 8);
        size += Align4(uint64_t(p.indices.size()) * (ShortIndices(p) ? 2 : 4));
        size += frames * Align4(vc * 12) * 2;
    }
    for (const auto& s : what.sequences)
        size += Align4(uint64_t(s.count) * 4) + Align4(uint64_t(s.count) * frames * 4);
    for (const auto& skin : *what.skins)
        size += Align4(skin.png.size());
    return size;
}

// URIs are relative references: bytes outside the unreserved set are
// percent-encoded (a file name may hold spaces or UTF-8).
std::string UriOf(const std::string& fileName)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // The loop variable is unsigned so that bytes from 0x80 up give a table index of 0 to 15. A
    // space becomes "%20" and the UTF-8 pair C3 A9 becomes "%C3%A9". A "/" would become "%2F",
    // which is why callers pass a bare file name and not a path.
    for (unsigned char c : fileName) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}


// The two halves belong together: the buffer views in `json` are offsets into `bin`, and the
// byteLength of buffer 0 is the size of `bin`.
struct Document {
    Json json;
    std::vector<uint8_t> bin;
};

// Builds the JSON and the buffer. `imageUri` gives a skin's picture its file
// name; without it the pictures go into the buffer.
Document BuildDocument(const GltfExport& what, const std::function<std::string(const ExportSkin&)>& imageUri)
{
    const ExportMesh& mesh = *what.mesh;
    // Needs at least one frame. Frame 0 is both the base shape and, further down, the first morph
    // target.
    const ExportFrame& base = mesh.frames.front();
    const size_t targets = mesh.frames.size();

    BinaryBuffer buf;
    buf.bytes.reserve(static_cast<size_t>(BufferSize(what)));

    // Materials, textures and images: one material per primitive.
    Json materials = Json::array(), textures = Json::array(), images = Json::array();
    // Runs parallel to mesh.primitives, so the primitive loop can fetch its material by the same
    // position.
    std::vector<int> materialOf;
    for (const auto& p : mesh.primitives) {
        const ExportSkin* skin = p.slot == kNoSkinSlot ? nullptr : SkinOfSlot(*what.skins, p.slot);
        // Both factors are written out because glTF takes a missing metallicFactor as 1, which
        // would render the skins as metal.
        Json pbr = {{"metallicFactor", 0.0}, {"roughnessFactor", 1.0}};
        Json material = {{"name", p.slot == kNoSkinSlot ? std::string("untextured") : "skin" + std::to_string(p.slot)}};
        // A skin record exists even when its picture was not found, so the test is on the PNG
        // bytes; such a primitive keeps a plain material.
        if (skin && !skin->png.empty()) {
            Json image = {{"name", Latin1ToUtf8(skin->foundAs)}};
            if (imageUri) {
                image["uri"] = UriOf(imageUri(*skin));
            } else {
                // The view takes its offset from the current end of the buffer, so the picture's
                // bytes must be appended before another view is started.
                image["bufferView"] = buf.View(skin->png.size());
                image["mimeType"] = "image/png";
                buf.AppendBytes(skin->png);
            }
            images.push_back(std::move(image));
            // The image is pushed first so that `images.size() - 1` is its number. Sampler 0 is
            // the single one declared at the end of this function.
            textures.push_back({{"sampler", 0}, {"source", images.size() - 1}});
            pbr["baseColorTexture"] = {{"index", textures.size() - 1}};
            if (skin->alpha) {
                material["alphaMode"] = "MASK";
                material["alphaCutoff"] = kAlphaCutoff;
            }
        }
        material["pbrMetallicRoughness"] = std::move(pbr);
        materials.push_back(std::move(material));
        materialOf.push_back(static_cast<int>(materials.size() - 1));
    }

    // Primitives: frame 0 as the base, every frame a target of displacements.
    Json primitives = Json::array();
    std::vector<float> delta;
    for (size_t pi = 0; pi < mesh.primitives.size(); ++pi) {
        const ExportPrimitive& p = mesh.primitives[pi];
        // Positions and normals lie in one array per frame for all primitives, three floats a
        // vertex: firstVertex 10 starts at float 30. Texture coordinates and indices belong to the
        // primitive itself and need no such offset.
        const size_t first = size_t(p.firstVertex) * 3;
        Json attributes;
        attributes["POSITION"] = buf.Vec3(base.positions.data() + first, p.vertexCount, true);
        attributes["NORMAL"] = buf.Vec3(base.normals.data() + first, p.vertexCount, false);
        const int uvView = buf.View(uint64_t(p.vertexCount) * 8, kArrayBuffer);
        buf.AppendFloats(p.texCoords.data(), p.texCoords.size());
        attributes["TEXCOORD_0"] = buf.Accessor(uvView, kFloat, p.vertexCount, "VEC2");

        const bool shortIndices = ShortIndices(p);
        const int indexView = buf.View(uint64_t(p.indices.size()) * (shortIndices ? 2 : 4), kElementArrayBuffer);
        buf.AppendIndices(p.indices, shortIndices);
        const int indices =
            buf.Accessor(indexView, shortIndices ? kUnsignedShort : kUnsignedInt, p.indices.size(), "SCALAR");

        Json morphTargets = Json::array();
        delta.resize(size_t(p.vertexCount) * 3);
        // Frame 0 gets a target too, though its displacements are all zero, so that target number
        // and frame number are the same; the animation weights rely on that.
        for (const ExportFrame& frame : mesh.frames) {
            Json target;
            for (auto field : {&ExportFrame::positions, &ExportFrame::normals}) {
                const float* now = (frame.*field).data() + first;
                const float* was = (base.*field).data() + first;
                // Targets are added to the base, so they hold differences: a base of 2 and a frame
                // value of 5 store 3, and weight 1 brings back 5.
                for (size_t i = 0; i < delta.size(); ++i)
                    delta[i] = now[i] - was[i];
                const bool positions = field == &ExportFrame::positions;
                target[positions ? "POSITION" : "NORMAL"] = buf.Vec3(delta.data(), p.vertexCount, positions);
            }
            morphTargets.push_back(std::move(target));
        }
        primitives.push_back({{"attributes", std::move(attributes)},
                              {"indices", indices},
                              {"material", materialOf[pi]},
                              {"mode", 4},
                              {"targets", std::move(morphTargets)}});
    }

    // Same order as the morph targets, since a reader matches name to target by position.
    Json targetNames = Json::array();
    for (const ExportFrame& frame : mesh.frames)
        targetNames.push_back(Latin1ToUtf8(frame.name));

    // One animation per sequence: key k at k / 15 s gives frame first + k
    // the weight 1 and every other frame 0.
    Json animations = Json::array();
    std::vector<float> times, weights;
    // The weights are one flat table with a row per key and a column per frame. With 198 frames
    // and a sequence that starts at frame 40, key 2 has the time 2 / 15 = 0.133 s and sets entry 2
    // * 198 + 42 = 438. The sequence must lie within the mesh's frames, or the 1 would land in
    // another row or past the end, and it needs at least one key for times.front(). Halfway
    // between two keys, LINEAR gives the two neighbouring frames a weight of one half each.
    for (const FrameSequence& s : what.sequences) {
        times.resize(size_t(s.count));
        weights.assign(size_t(s.count) * targets, 0.0f);
        for (int32_t k = 0; k < s.count; ++k) {
            times[size_t(k)] = static_cast<float>(k) / kExportFramesPerSecond;
            weights[size_t(k) * targets + size_t(s.first + k)] = 1.0f;
        }
        const int timeView = buf.View(uint64_t(times.size()) * 4);
        buf.AppendFloats(times.data(), times.size());
        const int input = buf.Accessor(timeView, kFloat, times.size(), "SCALAR", Json{times.front()}, Json{times.back()});
        const int weightView = buf.View(uint64_t(weights.size()) * 4);
        buf.AppendFloats(weights.data(), weights.size());
        // The count is the number of single weights, keys times targets, as glTF expects for a
        // weights channel, and not the number of keys.
        const int output = buf.Accessor(weightView, kFloat, weights.size(), "SCALAR");
        animations.push_back({{"name", Latin1ToUtf8(s.shownName)},
                              {"channels", Json::array({{{"sampler", 0}, {"target", {{"node", 0}, {"path", "weights"}}}}})},
                              {"samplers", Json::array({{{"input", input}, {"output", output}, {"interpolation", "LINEAR"}}})}});
    }
    // Keeps the buffer a multiple of four bytes, which a GLB chunk has to be, and lets the
    // byteLength written below equal the chunk length.
    buf.bytes.resize(static_cast<size_t>(Align4(buf.bytes.size())), 0);

    Document doc;
    Json& j = doc.json;
    j["asset"] = {{"version", "2.0"}, {"generator", "meshscope"}};
    j["scene"] = 0;
    j["scenes"] = Json::array({{{"nodes", Json::array({0})}}});
    j["nodes"] = Json::array({{{"name", what.name}, {"mesh", 0}}});
    // All default weights are zero, so a viewer that plays no animation shows frame 0. The list
    // must be as long as the list of targets.
    j["meshes"] = Json::array({{{"name", what.name},
                                {"primitives", std::move(primitives)},
                                {"weights", std::vector<float>(targets, 0.0f)},
                                {"extras", {{"targetNames", std::move(targetNames)}}}}});
    j["materials"] = std::move(materials);
    // glTF does not allow empty top-level arrays, so these keys are left out when there is nothing
    // to list; the same goes for animations.
    if (!textures.empty()) {
        j["textures"] = std::move(textures);
        j["images"] = std::move(images);
        j["samplers"] =
            Json::array({{{"magFilter", kLinear}, {"minFilter", kLinear}, {"wrapS", kRepeat}, {"wrapT", kRepeat}}});
    }
    if (!animations.empty())
        j["animations"] = std::move(animations);
    j["accessors"] = std::move(buf.accessors);
    j["bufferViews"] = std::move(buf.views);
    // The size has to be read before the bytes are moved out on the next line.
    j["buffers"] = Json::array({{{"byteLength", buf.bytes.size()}}});
    doc.bin = std::move(buf.bytes);
    return doc;
}

void CheckSize(const GltfExport& what, uint64_t limit)
{
    if (BufferSize(what) > limit)
        throw QorError("The model is too large for a glTF file");
}

// Names from file names may hold bytes that are not UTF-8; they become U+FFFD.
std::string Dump(const Json& json, int indent)
{
    // The default error handler would throw on a byte that is not UTF-8 and end the export over a
    // name.
    return json.dump(indent, ' ', false, Json::error_handler_t::replace);
}

std::vector<uint8_t> ToBytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

} // namespace

std::vector<ExportFile> BuildGlb(const GltfExport& what, const std::string& path)
{
    // Room for the JSON beside the buffer within the 32-bit length.
    CheckSize(what, kLargestGlb / 2);
    return RaiseOutOfMemoryFrom([&] {
        Document doc = BuildDocument(what, {});
        std::string json = Dump(doc.json, -1);
        // Padded with spaces because the chunk must remain valid JSON text; zero bytes would not
        // be.
        json.resize(static_cast<size_t>(Align4(json.size())), ' ');
        // File header, JSON chunk header, JSON, BIN chunk header, buffer: 1000 bytes of JSON and
        // 248 of buffer make 12 + 8 + 1000 + 8 + 248 = 1276.
        const uint64_t total = 12 + 8 + json.size() + 8 + doc.bin.size();
        // The check at the start knew the buffer size but not that of the JSON, so the real total
        // is tested again before it is cut to 32 bits.
        if (total > kLargestGlb)
            throw QorError("The model is too large for a glTF file");

        // Holds everything before the buffer's bytes: magic, version and total length at 0, 4 and
        // 8, the JSON chunk's length and type at 12 and 16, its text from 20 on, then the header
        // of the BIN chunk.
        std::vector<uint8_t> head(12 + 8 + json.size() + 8);
        std::memcpy(head.data(), "glTF", 4);
        PutU32(head.data() + 4, 2);
        PutU32(head.data() + 8, static_cast<uint32_t>(total));
        PutU32(head.data() + 12, static_cast<uint32_t>(json.size()));
        std::memcpy(head.data() + 16, "JSON", 4);
        std::memcpy(head.data() + 20, json.data(), json.size());
        uint8_t* binHead = head.data() + 20 + json.size();
        PutU32(binHead, static_cast<uint32_t>(doc.bin.size()));
        std::memcpy(binHead + 4, "BIN\0", 4);

        // Moved, never copied: the buffer is most of the file.
        std::vector<ExportFile> files(1);
        files[0].path = path;
        files[0].parts.push_back(std::move(head));
        files[0].parts.push_back(std::move(doc.bin));
        return files;
    });
}

std::vector<ExportFile> BuildGltf(const GltfExport& what, const std::string& path, const std::string& companionBase)
{
    // The JSON is a file of its own here, so the buffer may use the whole 32-bit range.
    CheckSize(what, std::numeric_limits<uint32_t>::max());
    return RaiseOutOfMemoryFrom([&] {
        // Serves both the URIs in the JSON and the paths of the picture files, which keeps the two
        // in step: a base of "out/ogre" and slot 2 give "ogre_skin2.png".
        auto pngName = [&](const ExportSkin& skin) {
            return ExtractFileName(companionBase) + "_skin" + std::to_string(skin.slot) + ".png";
        };
        Document doc = BuildDocument(what, pngName);
        const std::string binPath = companionBase + ".bin";
        // BuildDocument leaves the buffer without a URI, which in a GLB means the BIN chunk. A
        // separate file must be named, and before the JSON is dumped below.
        doc.json["buffers"][0]["uri"] = UriOf(ExtractFileName(binPath));

        std::vector<ExportFile> files(2);
        files[0].path = path;
        files[0].parts.push_back(ToBytes(Dump(doc.json, 1) + "\n"));
        files[1].path = binPath;
        files[1].parts.push_back(std::move(doc.bin));
        // Uses the same test as the materials in BuildDocument, so that a picture is written
        // exactly where the JSON refers to one.
        for (const auto& p : what.mesh->primitives) {
            const ExportSkin* skin = p.slot == kNoSkinSlot ? nullptr : SkinOfSlot(*what.skins, p.slot);
            if (skin && !skin->png.empty())
                files.push_back({ExtractFilePath(companionBase) + pngName(*skin), {skin->png}});
        }
        return files;
    });
}
