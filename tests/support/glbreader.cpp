/*
 * Reads a GLB byte array or a .gltf file into a GltfRead, which holds the parsed JSON and the
 * bytes of buffer 0. The GltfRead methods then resolve accessors and buffer views against these
 * two members. Floats and Integers share one decoder, Components, and differ in the component
 * types they accept. Broken container rules and ranges raise GltfReadError, while malformed JSON
 * or missing keys surface as exceptions of the JSON library.
 */
#include "tests/support/glbreader.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// Assembles the value byte by byte, so the result does not depend on the host's byte order or on
// alignment.
uint32_t U32At(const std::vector<uint8_t>& b, uint64_t at)
{
    if (at + 4 > b.size())
        throw GltfReadError("read past the end of the file");
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw GltfReadError("cannot open " + path);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

int ComponentSize(int type)
{
    switch (type) {
    case 5120: case 5121: return 1;
    case 5122: case 5123: return 2;
    case 5125: case 5126: return 4;
    }
    throw GltfReadError("unknown component type " + std::to_string(type));
}

// Matrix accessors are refused, so Components never has to deal with the column padding that glTF
// requires for some of them.
int ComponentCount(const std::string& type)
{
    if (type == "SCALAR") return 1;
    if (type == "VEC2") return 2;
    if (type == "VEC3") return 3;
    if (type == "VEC4") return 4;
    throw GltfReadError("unknown accessor type " + type);
}

// The accessor's elements as raw little-endian component values.
std::vector<uint32_t> Components(const GltfRead& g, int index, int& componentType)
{
    const auto& accessors = g.json.at("accessors");
    if (index < 0 || size_t(index) >= accessors.size())
        throw GltfReadError("no accessor " + std::to_string(index));
    const auto& a = accessors.at(size_t(index));
    // glTF permits an accessor without a view, but this reader has no bytes to decode for it and
    // refuses.
    if (!a.contains("bufferView"))
        throw GltfReadError("accessor " + std::to_string(index) + " has no buffer view");
    componentType = a.at("componentType").get<int>();
    const uint64_t size = uint64_t(ComponentSize(componentType));
    // This counts components, not elements: 10 elements of VEC3 give n = 30, and with 4-byte
    // components they need 120 bytes.
    const uint64_t n = a.at("count").get<uint64_t>() * uint64_t(ComponentCount(a.at("type").get<std::string>()));
    const auto& v = g.json.at("bufferViews").at(a.at("bufferView").get<size_t>());
    const uint64_t viewOffset = v.value("byteOffset", uint64_t(0));
    const uint64_t viewLength = v.at("byteLength").get<uint64_t>();
    const uint64_t offset = a.value("byteOffset", uint64_t(0));
    // The loop below walks the data without gaps, so interleaved views would give wrong values and
    // even a tightly packed explicit stride is refused.
    if (v.contains("byteStride"))
        throw GltfReadError("strided views are not read here");
    // The accessor's byteOffset is relative to its view. The view is therefore held against the
    // buffer, and the accessor against the view.
    if (viewOffset + viewLength > g.bin.size() || offset + n * size > viewLength)
        throw GltfReadError("accessor " + std::to_string(index) + " runs past its view or buffer");
    std::vector<uint32_t> out(static_cast<size_t>(n));
    const uint8_t* p = g.bin.data() + viewOffset + offset;
    for (size_t i = 0; i < out.size(); ++i, p += size) {
        // Narrow components are zero-extended: a signed byte holding -1 comes out as 255, not as
        // 0xFFFFFFFF.
        uint32_t value = 0;
        for (uint64_t k = 0; k < size; ++k)
            value |= uint32_t(p[k]) << (8 * k);
        out[i] = value;
    }
    return out;
}

// A relative URI reference as a file name: %XX escapes decoded.
std::string UriToFileName(const std::string& uri)
{
    std::string out;
    for (size_t i = 0; i < uri.size(); ++i) {
        // An escape needs two characters after the percent sign: "a%20b" becomes "a b", while a
        // trailing "%2" is copied as it stands. Two characters that do not start a hex number make
        // std::stoi throw its own exception.
        if (uri[i] == '%' && i + 2 < uri.size()) {
            out += static_cast<char>(std::stoi(uri.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += uri[i];
        }
    }
    return out;
}

} // namespace

std::vector<float> GltfRead::Floats(int accessor) const
{
    int type = 0;
    auto raw = Components(*this, accessor, type);
    if (type != 5126)
        throw GltfReadError("accessor " + std::to_string(accessor) + " is not FLOAT");
    std::vector<float> out(raw.size());
    // Copies the bit pattern instead of converting the number, so 0x3F800000 becomes 1.0.
    for (size_t i = 0; i < raw.size(); ++i)
        std::memcpy(&out[i], &raw[i], 4);
    return out;
}

std::vector<uint32_t> GltfRead::Integers(int accessor) const
{
    int type = 0;
    auto raw = Components(*this, accessor, type);
    // Only FLOAT is turned away here; its raw bit patterns would look like plausible integers.
    if (type == 5126)
        throw GltfReadError("accessor " + std::to_string(accessor) + " is FLOAT");
    return raw;
}

std::vector<uint8_t> GltfRead::ViewBytes(int view) const
{
    const auto& v = json.at("bufferViews").at(size_t(view));
    const uint64_t offset = v.value("byteOffset", uint64_t(0));
    const uint64_t length = v.at("byteLength").get<uint64_t>();
    if (offset + length > bin.size())
        throw GltfReadError("view " + std::to_string(view) + " runs past the buffer");
    return std::vector<uint8_t>(bin.begin() + long(offset), bin.begin() + long(offset + length));
}

GltfRead ReadGlb(const std::vector<uint8_t>& b)
{
    // 20 bytes are the 12-byte file header plus the 8-byte header of the first chunk.
    if (b.size() < 20 || std::memcmp(b.data(), "glTF", 4) != 0)
        throw GltfReadError("not a GLB file");
    if (U32At(b, 4) != 2)
        throw GltfReadError("GLB version is not 2");
    if (U32At(b, 8) != b.size())
        throw GltfReadError("GLB length field differs from the file size");
    GltfRead g;
    uint64_t at = 12;
    bool json = false;
    while (at < b.size()) {
        const uint64_t length = U32At(b, at);
        const uint32_t type = U32At(b, at + 4);
        if (length % 4 != 0)
            throw GltfReadError("chunk length is not a multiple of 4");
        if (at + 8 + length > b.size())
            throw GltfReadError("chunk runs past the end of the file");
        const uint8_t* data = b.data() + at + 8;
        // The first chunk must be the JSON one. Of the later chunks, BIN replaces the buffer bytes
        // and unknown types are skipped.
        if (!json) {
            if (type != 0x4E4F534Au)
                throw GltfReadError("first chunk is not JSON");
            g.json = nlohmann::json::parse(data, data + length);
            json = true;
        } else if (type == 0x004E4942u) {
            g.bin.assign(data, data + length);
        }
        at += 8 + length;
    }
    if (!json)
        throw GltfReadError("no JSON chunk");
    if (g.json.contains("buffers") && g.json["buffers"].size() > 0) {
        const auto& buffer = g.json["buffers"][0];
        if (buffer.contains("uri"))
            throw GltfReadError("GLB buffer 0 has a uri");
        const uint64_t length = buffer.at("byteLength").get<uint64_t>();
        // The chunk is padded to a multiple of 4, so it may exceed byteLength by up to 3: a
        // 10-byte buffer in a 12-byte chunk passes, in a 16-byte chunk it fails. The first test
        // also keeps the unsigned subtraction from wrapping.
        if (length > g.bin.size() || g.bin.size() - length > 3)
            throw GltfReadError("BIN chunk and buffer length differ");
    }
    return g;
}

GltfRead ReadGltfFile(const std::string& path)
{
    GltfRead g;
    const auto text = FileBytes(path);
    g.json = nlohmann::json::parse(text.begin(), text.end());
    const auto& buffer = g.json.at("buffers").at(0);
    const std::string uri = UriToFileName(buffer.at("uri").get<std::string>());
    // The folder part keeps its slash: "out/a.gltf" gives "out/". A path without a slash leaves
    // the uri relative to the working directory.
    const auto slash = path.rfind('/');
    g.bin = FileBytes((slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + uri);
    // A separate buffer file has no chunk padding, so its length must match exactly.
    if (g.bin.size() != buffer.at("byteLength").get<uint64_t>())
        throw GltfReadError("buffer file length differs from byteLength");
    return g;
}
