#include "importer/gltfextras.h"

#include <algorithm>
#include <cstring>
#include <nlohmann/json.hpp>

#include "platform/bytereader.h"

namespace {

using Json = nlohmann::json;

// The JSON chunk of a binary glTF, or the whole file when it is text.
bool JsonText(std::span<const uint8_t> file, std::string_view& text)
{
    if (file.size() >= 4 && std::memcmp(file.data(), "glTF", 4) == 0) {
        if (file.size() < 20)
            return false;
        const uint32_t length = GetU32(file.data() + 12);
        if (std::memcmp(file.data() + 16, "JSON", 4) != 0 || length > file.size() - 20)
            return false;
        text = std::string_view(reinterpret_cast<const char*>(file.data() + 20), length);
        return true;
    }
    text = std::string_view(reinterpret_cast<const char*>(file.data()), file.size());
    return true;
}

std::string StringAt(const Json& object, const char* key)
{
    if (!object.is_object())
        return {};
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

const Json* ArrayAt(const Json& object, const char* key)
{
    if (!object.is_object())
        return nullptr;
    auto it = object.find(key);
    return it != object.end() && it->is_array() ? &*it : nullptr;
}

// The index held at `object[key]`, or -1.
int64_t IndexAt(const Json& object, const char* key)
{
    if (!object.is_object())
        return -1;
    auto it = object.find(key);
    return it != object.end() && it->is_number_unsigned() ? static_cast<int64_t>(it->get<uint64_t>()) : -1;
}

const Json* Element(const Json* array, int64_t index)
{
    return array && index >= 0 && uint64_t(index) < array->size() ? &(*array)[size_t(index)] : nullptr;
}

// Checks the references between the top-level arrays and the byte ranges of
// views and accessors: the reader trusts them.
class ReferenceCheck {
public:
    explicit ReferenceCheck(const Json& json) : json_(json) {}

    std::string Run()
    {
        try {
            CheckBuffers();
            CheckMeshes();
            CheckNodes();
            CheckSkins();
            CheckAnimations();
            CheckTexturesAndImages();
        } catch (const std::string& problem) {
            return problem;
        }
        return {};
    }

private:
    const Json& json_;

    size_t Count(const char* key) const
    {
        const Json* a = ArrayAt(json_, key);
        return a ? a->size() : 0;
    }

    // object[key], when present, indexes `array`.
    void Index(const Json& object, const char* key, const char* array, const std::string& where, bool required = false)
    {
        if (!object.is_object() || !object.contains(key)) {
            if (required)
                throw where + " has no " + key;
            return;
        }
        const Json& v = object[key];
        if (!v.is_number_unsigned() || v.get<uint64_t>() >= Count(array))
            throw where + "'s " + key + " names no entry of " + array;
    }

    static uint64_t Unsigned(const Json& object, const char* key, uint64_t fallback = 0)
    {
        if (!object.is_object() || !object.contains(key))
            return fallback;
        const Json& v = object[key];
        return v.is_number_unsigned() ? v.get<uint64_t>() : UINT64_MAX;
    }

    void CheckBuffers()
    {
        const Json* buffers = ArrayAt(json_, "buffers");
        const Json* views = ArrayAt(json_, "bufferViews");
        if (views) {
            for (size_t i = 0; i < views->size(); ++i) {
                const Json& v = (*views)[i];
                const std::string where = "buffer view " + std::to_string(i);
                Index(v, "buffer", "buffers", where, true);
                const uint64_t offset = Unsigned(v, "byteOffset"), length = Unsigned(v, "byteLength");
                const uint64_t size = Unsigned((*buffers)[v["buffer"].get<size_t>()], "byteLength");
                if (offset > size || length > size - offset)
                    throw where + " runs past its buffer";
            }
        }
        if (const Json* accessors = ArrayAt(json_, "accessors")) {
            for (size_t i = 0; i < accessors->size(); ++i) {
                const Json& a = (*accessors)[i];
                const std::string where = "accessor " + std::to_string(i);
                if (a.is_object() && a.contains("sparse"))
                    throw where + " is sparse";
                Index(a, "bufferView", "bufferViews", where, true);
                const uint64_t count = Unsigned(a, "count", UINT64_MAX);
                const uint64_t component = ComponentBytes(Unsigned(a, "componentType"));
                const uint64_t width = TypeWidth(a.value("type", std::string()));
                if (count == UINT64_MAX || !component || !width || count > (uint64_t(1) << 32))
                    throw where + " has no count, component type or type that can be read";
                const Json& view = (*views)[a["bufferView"].get<size_t>()];
                const uint64_t element = component * width;
                const uint64_t stride = std::max(element, Unsigned(view, "byteStride"));
                const uint64_t offset = Unsigned(a, "byteOffset"), length = Unsigned(view, "byteLength");
                if (count && (offset > length || (count - 1) * stride + element > length - offset))
                    throw where + " runs past its buffer view";
            }
        }
    }

    static uint64_t ComponentBytes(uint64_t type)
    {
        switch (type) {
        case 5120: case 5121: return 1;
        case 5122: case 5123: return 2;
        case 5125: case 5126: return 4;
        default: return 0;
        }
    }

    static uint64_t TypeWidth(const std::string& type)
    {
        if (type == "SCALAR") return 1;
        if (type == "VEC2") return 2;
        if (type == "VEC3") return 3;
        if (type == "VEC4" || type == "MAT2") return 4;
        if (type == "MAT3") return 9;
        if (type == "MAT4") return 16;
        return 0;
    }

    void CheckMeshes()
    {
        const Json* meshes = ArrayAt(json_, "meshes");
        if (!meshes)
            return;
        for (size_t m = 0; m < meshes->size(); ++m) {
            const Json* primitives = ArrayAt((*meshes)[m], "primitives");
            if (!primitives)
                throw "mesh " + std::to_string(m) + " has no primitives";
            for (size_t p = 0; p < primitives->size(); ++p) {
                const Json& prim = (*primitives)[p];
                const std::string where = "mesh " + std::to_string(m) + " primitive " + std::to_string(p);
                if (!prim.is_object() || !prim.contains("attributes") || !prim["attributes"].is_object())
                    throw where + " has no attributes";
                for (auto it = prim["attributes"].begin(); it != prim["attributes"].end(); ++it)
                    if (!it->is_number_unsigned() || it->get<uint64_t>() >= Count("accessors"))
                        throw where + "'s attribute " + it.key() + " names no accessor";
                Index(prim, "indices", "accessors", where);
                Index(prim, "material", "materials", where);
                if (const Json* targets = ArrayAt(prim, "targets"))
                    for (const Json& t : *targets) {
                        if (!t.is_object())
                            throw where + " has a morph target that is no object";
                        for (auto it = t.begin(); it != t.end(); ++it)
                            if (!it->is_number_unsigned() || it->get<uint64_t>() >= Count("accessors"))
                                throw where + "'s morph target names no accessor";
                    }
            }
        }
    }

    void CheckNodes()
    {
        if (const Json* nodes = ArrayAt(json_, "nodes")) {
            for (size_t n = 0; n < nodes->size(); ++n) {
                const Json& node = (*nodes)[n];
                const std::string where = "node " + std::to_string(n);
                Index(node, "mesh", "meshes", where);
                Index(node, "skin", "skins", where);
                Index(node, "camera", "cameras", where);
                if (const Json* children = ArrayAt(node, "children"))
                    for (const Json& c : *children)
                        if (!c.is_number_unsigned() || c.get<uint64_t>() >= nodes->size() || c.get<uint64_t>() == n)
                            throw where + " has a child that is no other node";
            }
        }
        if (const Json* scenes = ArrayAt(json_, "scenes"))
            for (const Json& scene : *scenes)
                if (const Json* list = ArrayAt(scene, "nodes"))
                    for (const Json& n : *list)
                        if (!n.is_number_unsigned() || n.get<uint64_t>() >= Count("nodes"))
                            throw std::string("a scene names a node that is not there");
        Index(json_, "scene", "scenes", "the file");
    }

    void CheckSkins()
    {
        const Json* skins = ArrayAt(json_, "skins");
        if (!skins)
            return;
        for (size_t s = 0; s < skins->size(); ++s) {
            const std::string where = "skin " + std::to_string(s);
            const Json& skin = (*skins)[s];
            // Optional in the format, but the reader of this assimp needs them.
            Index(skin, "inverseBindMatrices", "accessors", where, true);
            Index(skin, "skeleton", "nodes", where);
            const Json* joints = ArrayAt(skin, "joints");
            if (!joints || joints->empty())
                throw where + " has no joints";
            for (const Json& j : *joints)
                if (!j.is_number_unsigned() || j.get<uint64_t>() >= Count("nodes"))
                    throw where + " names a joint that is not a node";
        }
    }

    void CheckAnimations()
    {
        const Json* animations = ArrayAt(json_, "animations");
        if (!animations)
            return;
        for (size_t a = 0; a < animations->size(); ++a) {
            const std::string where = "animation " + std::to_string(a);
            const Json* samplers = ArrayAt((*animations)[a], "samplers");
            const Json* channels = ArrayAt((*animations)[a], "channels");
            if (!samplers || !channels)
                throw where + " has no samplers or channels";
            for (const Json& s : *samplers) {
                Index(s, "input", "accessors", where + " sampler", true);
                Index(s, "output", "accessors", where + " sampler", true);
                // Key times are floats, and every key has its values.
                const Json& input = json_["accessors"][s["input"].get<size_t>()];
                const Json& output = json_["accessors"][s["output"].get<size_t>()];
                const uint64_t keys = Unsigned(input, "count"), values = Unsigned(output, "count");
                if (Unsigned(input, "componentType") != 5126 || input.value("type", std::string()) != "SCALAR" || keys == 0)
                    throw where + " has key times that are not floats";
                if (values < keys || values % keys != 0)
                    throw where + " has a sampler whose values do not match its keys";
            }
            for (const Json& c : *channels) {
                if (!c.is_object() || !c.contains("sampler") || !c["sampler"].is_number_unsigned() ||
                    c["sampler"].get<uint64_t>() >= samplers->size())
                    throw where + " has a channel without a sampler";
                if (!c.contains("target") || !c["target"].is_object())
                    throw where + " has a channel without a target";
                Index(c["target"], "node", "nodes", where + " channel", true);
                const std::string path = c["target"].value("path", std::string());
                if (path != "translation" && path != "rotation" && path != "scale" && path != "weights")
                    throw where + " has a channel whose path is not translation, rotation, scale or weights";
            }
        }
    }

    void CheckTexturesAndImages()
    {
        if (const Json* textures = ArrayAt(json_, "textures"))
            for (const Json& t : *textures) {
                Index(t, "source", "images", "a texture");
                Index(t, "sampler", "samplers", "a texture");
            }
        if (const Json* images = ArrayAt(json_, "images"))
            for (const Json& i : *images)
                Index(i, "bufferView", "bufferViews", "an image");
        if (const Json* materials = ArrayAt(json_, "materials"))
            for (const Json& m : *materials) {
                if (!m.is_object())
                    throw std::string("a material is no object");
                for (const char* key : {"normalTexture", "occlusionTexture", "emissiveTexture"})
                    if (m.contains(key))
                        Index(m[key], "index", "textures", std::string("a material's ") + key, true);
                if (m.contains("pbrMetallicRoughness"))
                    for (const char* key : {"baseColorTexture", "metallicRoughnessTexture"})
                        if (m["pbrMetallicRoughness"].is_object() && m["pbrMetallicRoughness"].contains(key))
                            Index(m["pbrMetallicRoughness"][key], "index", "textures", std::string("a material's ") + key, true);
            }
    }
};

} // namespace

GltfExtras ReadGltfExtras(std::span<const uint8_t> file)
{
    GltfExtras extras;
    if (file.size() >= 8 && std::memcmp(file.data(), "glTF", 4) == 0 && GetU32(file.data() + 4) != 2) {
        extras.isGltf = true;
        extras.version = static_cast<int32_t>(std::min<uint32_t>(GetU32(file.data() + 4), INT32_MAX));
        return extras;
    }
    std::string_view text;
    if (!JsonText(file, text))
        return extras;
    const Json json = Json::parse(text.begin(), text.end(), nullptr, false);
    if (!json.is_object() || !json.contains("asset")) {
        // A binary glTF's JSON must parse; assimp's own parser takes more
        // than the format allows and then trusts what it read.
        if (file.size() >= 4 && std::memcmp(file.data(), "glTF", 4) == 0) {
            extras.isGltf = true;
            extras.problem = "its JSON cannot be read";
        }
        return extras;
    }
    extras.isGltf = true;
    // glTF 1.0 names its objects by keys, not indices: none of what follows applies.
    const std::string version = StringAt(json["asset"], "version");
    if (!version.empty() && version[0] != '2') {
        extras.version = version[0] >= '0' && version[0] <= '9' ? version[0] - '0' : 0;
        return extras;
    }
    extras.problem = ReferenceCheck(json).Run();
    if (!extras.problem.empty())
        return extras;

    if (const Json* meshes = ArrayAt(json, "meshes")) {
        for (const Json& mesh : *meshes) {
            std::vector<std::string> names;
            const Json* extrasOfMesh = mesh.is_object() && mesh.contains("extras") ? &mesh["extras"] : nullptr;
            if (const Json* list = extrasOfMesh ? ArrayAt(*extrasOfMesh, "targetNames") : nullptr)
                for (const Json& name : *list)
                    names.push_back(name.is_string() ? name.get<std::string>() : std::string());
            extras.targetNames.push_back(std::move(names));
        }
    }
    const Json* textures = ArrayAt(json, "textures");
    const Json* images = ArrayAt(json, "images");
    if (const Json* materials = ArrayAt(json, "materials")) {
        for (const Json& material : *materials) {
            std::string name;
            if (material.is_object() && material.contains("pbrMetallicRoughness")) {
                const Json& pbr = material["pbrMetallicRoughness"];
                if (pbr.is_object() && pbr.contains("baseColorTexture"))
                    if (const Json* texture = Element(textures, IndexAt(pbr["baseColorTexture"], "index")))
                        if (const Json* image = Element(images, IndexAt(*texture, "source")))
                            name = StringAt(*image, "name");
            }
            extras.materialImageName.push_back(std::move(name));
        }
    }
    if (const Json* animations = ArrayAt(json, "animations"))
        for (const Json& animation : *animations)
            extras.animationNames.push_back(StringAt(animation, "name"));
    return extras;
}
