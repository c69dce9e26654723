/*
 * Builds small glTF 2.0 documents in memory from a JSON tree and one growing byte buffer. Each
 * accessor call appends its values to the buffer, records a buffer view over them and returns the
 * index of the new accessor, which the caller then names in the JSON it writes. Glb and GltfText
 * work on copies and fill in the buffer entry only there, so more data may be added after either
 * call.
 */
#include "tests/support/gltfmaker.h"

#include <algorithm>
#include <cstring>

namespace {

int Components(const std::string& type)
{
    if (type == "SCALAR")
        return 1;
    if (type == "VEC2")
        return 2;
    if (type == "VEC3")
        return 3;
    if (type == "VEC4")
        return 4;
    if (type == "MAT4")
        return 16;
    // An unlisted type counts as one component, so the callers' divisions by this result never
    // divide by zero.
    return 1;
}

void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

} // namespace

GltfMaker::GltfMaker()
{
    json["asset"] = {{"version", "2.0"}};
    json["buffers"] = nlohmann::json::array();
    json["bufferViews"] = nlohmann::json::array();
    json["accessors"] = nlohmann::json::array();
}

static int AddView(GltfMaker& g, const void* data, size_t bytes)
{
    // Padding to four bytes keeps each view aligned for floats: after three shorts (6 bytes) the
    // next view starts at 8.
    while (g.bin.size() % 4)
        g.bin.push_back(0);
    const size_t at = g.bin.size();
    g.bin.resize(at + bytes);
    // The data pointer of an empty vector may be null, which memcpy must not be given even for
    // zero bytes.
    if (bytes)
        std::memcpy(g.bin.data() + at, data, bytes);
    g.json["bufferViews"].push_back({{"buffer", 0}, {"byteOffset", at}, {"byteLength", bytes}});
    return static_cast<int>(g.json["bufferViews"].size() - 1);
}

int GltfMaker::Floats(const std::vector<float>& values, const char* type, bool bounds)
{
    const int view = AddView(*this, values.data(), values.size() * 4);
    const int n = Components(type);
    // The count is in elements, not floats: nine values as VEC3 give 3.
    nlohmann::json a = {{"bufferView", view}, {"componentType", 5126}, {"count", values.size() / size_t(n)}, {"type", type}};
    if (bounds && !values.empty()) {
        // Both bounds start from the first element, so a non-empty list must hold at least n
        // values. After that i % n picks the component, so value 4 of a VEC3 list updates y.
        std::vector<float> lo(values.begin(), values.begin() + n), hi = lo;
        for (size_t i = 0; i < values.size(); ++i) {
            lo[i % size_t(n)] = std::min(lo[i % size_t(n)], values[i]);
            hi[i % size_t(n)] = std::max(hi[i % size_t(n)], values[i]);
        }
        a["min"] = lo;
        a["max"] = hi;
    }
    json["accessors"].push_back(a);
    return static_cast<int>(json["accessors"].size() - 1);
}

int GltfMaker::Shorts(const std::vector<uint16_t>& values, const char* type)
{
    const int view = AddView(*this, values.data(), values.size() * 2);
    json["accessors"].push_back(
        {{"bufferView", view}, {"componentType", 5123}, {"count", values.size() / size_t(Components(type))}, {"type", type}});
    return static_cast<int>(json["accessors"].size() - 1);
}

int GltfMaker::Bytes(const std::vector<uint8_t>& values, const char* type)
{
    const int view = AddView(*this, values.data(), values.size());
    json["accessors"].push_back(
        {{"bufferView", view}, {"componentType", 5121}, {"count", values.size() / size_t(Components(type))}, {"type", type}});
    return static_cast<int>(json["accessors"].size() - 1);
}

std::vector<uint8_t> GltfMaker::Glb() const
{
    nlohmann::json j = json;
    std::vector<uint8_t> data = bin;
    while (data.size() % 4)
        data.push_back(0);
    // The length is taken after the padding above, so the JSON and the binary chunk state the same
    // size.
    j["buffers"] = {{{"byteLength", data.size()}}};
    std::string text = j.dump();
    // Chunk lengths must be multiples of four; spaces are harmless after JSON text, where zero
    // bytes would not be.
    while (text.size() % 4)
        text += ' ';
    std::vector<uint8_t> out;
    out.insert(out.end(), {'g', 'l', 'T', 'F'});
    PutU32(out, 2);
    // The total counts the 12-byte file header and an 8-byte header for each chunk: 400 bytes of
    // text and 36 of data give 464.
    PutU32(out, static_cast<uint32_t>(12 + 8 + text.size() + 8 + data.size()));
    PutU32(out, static_cast<uint32_t>(text.size()));
    out.insert(out.end(), {'J', 'S', 'O', 'N'});
    out.insert(out.end(), text.begin(), text.end());
    PutU32(out, static_cast<uint32_t>(data.size()));
    out.insert(out.end(), {'B', 'I', 'N', 0});
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

std::string GltfMaker::GltfText(const std::string& binName) const
{
    nlohmann::json j = json;
    // Here the size is that of bin without end padding, because the caller writes bin itself to
    // the named file.
    j["buffers"] = {{{"byteLength", bin.size()}, {"uri", binName}}};
    return j.dump(1);
}

void GltfMaker::TexturedMesh(nlohmann::json prim)
{
    using J = nlohmann::json;
    prim["material"] = 0;
    // Meshes, nodes, scenes, materials and textures are replaced, not appended to. J::array is
    // spelled out because a bare brace list can be taken for an object or a single value.
    json["meshes"] = J::array({J{{"primitives", J::array({prim})}}});
    json["nodes"] = J::array({J{{"mesh", 0}}});
    json["scenes"] = J::array({J{{"nodes", J::array({0})}}});
    J material;
    material["pbrMetallicRoughness"]["baseColorTexture"]["index"] = 0;
    json["materials"] = J::array({material});
    json["textures"] = J::array({J{{"source", 0}}});
}
