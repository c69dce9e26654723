#include "importer/gltfextras.h"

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

} // namespace

GltfExtras ReadGltfExtras(std::span<const uint8_t> file)
{
    GltfExtras extras;
    std::string_view text;
    if (!JsonText(file, text))
        return extras;
    const Json json = Json::parse(text.begin(), text.end(), nullptr, false);
    if (!json.is_object() || !json.contains("asset"))
        return extras;
    extras.isGltf = true;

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
