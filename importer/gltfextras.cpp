/*
 * Parses the JSON of a glTF with simdjson, checks that its indices and byte ranges hold, then
 * copies out names for the importer. ReadGltfExtras finds the text through JsonText, wraps the
 * parsed root in a Value, and hands it to ReferenceCheck before it collects anything; a problem
 * found there ends the read with the name lists empty. Value answers lookups on absent or mistyped
 * data with an absent Value, so chains of keys need no checks between them. The Values share the
 * parser's document and must not outlive it. Within ReferenceCheck, a failed check throws a
 * std::string, which Run turns into its result.
 */
#include "importer/gltfextras.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <simdjson.h>

#include "platform/bytereader.h"

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

// The JSON chunk of a binary glTF, or the whole file when it is text.
bool JsonText(std::span<const uint8_t> file, std::string_view& text)
{
    if (file.size() >= 4 && std::memcmp(file.data(), "glTF", 4) == 0) {
        // 20 bytes are the 12 of the file header and the 8 of the first chunk's header. This has
        // to come before the subtraction below, which would wrap for a shorter file.
        if (file.size() < 20)
            return false;
        const uint32_t length = GetU32(file.data() + 12);
        // The chunk's text starts at byte 20, so a file of 100 bytes can hold at most 80 of it.
        // Comparing with the difference avoids a sum that might overflow.
        if (std::memcmp(file.data() + 16, "JSON", 4) != 0 || length > file.size() - 20)
            return false;
        text = std::string_view(reinterpret_cast<const char*>(file.data() + 20), length);
        return true;
    }
    // Bytes of every other kind land here too, pictures or OBJ text included; ReadGltfExtras sorts
    // them out by their first character.
    text = std::string_view(reinterpret_cast<const char*>(file.data()), file.size());
    return true;
}

// A JSON value as the checks read it: absent values, and values of another
// kind than asked for, read as nothing.
class Value {
public:
    // The absent value: present_ stays false, and each method tests it before touching e_, which
    // then belongs to no document.
    Value() = default;
    explicit Value(element e) : e_(e), present_(true) {}

    bool IsObject() const { return present_ && e_.type() == element_type::OBJECT; }
    bool IsArray() const { return present_ && e_.type() == element_type::ARRAY; }
    bool IsString() const { return present_ && e_.type() == element_type::STRING; }
    // A whole number of 0 or more.
    bool IsUnsigned() const
    {
        if (!present_)
            return false;
        // simdjson reports UINT64 only for whole numbers above INT64_MAX, so an ordinary index
        // such as 5 arrives as INT64 and needs the second test. 5.0 is a double and is refused.
        if (e_.type() == element_type::UINT64)
            return true;
        int64_t v = 0;
        return e_.type() == element_type::INT64 && !e_.get_int64().get(v) && v >= 0;
    }
    // Gives 0 for anything that is not a whole number of 0 or more, which looks the same as a real
    // 0. Callers that use the result as an index must ask IsUnsigned, or go through Index, first.
    uint64_t AsUnsigned() const
    {
        if (!present_)
            return 0;
        uint64_t v = 0;
        if (e_.type() == element_type::UINT64 && !e_.get_uint64().get(v))
            return v;
        int64_t s = 0;
        return e_.type() == element_type::INT64 && !e_.get_int64().get(s) && s >= 0 ? uint64_t(s) : 0;
    }
    std::string AsString() const
    {
        std::string_view s;
        return IsString() && !e_.get_string().get(s) ? std::string(s) : std::string();
    }
    // True for a key whose value is null or of the wrong kind as well. "mesh": null therefore
    // counts as present, and Index rejects it instead of skipping it.
    bool Has(std::string_view key) const
    {
        element found;
        return IsObject() && !e_.at_key(key).get(found);
    }
    Value operator[](std::string_view key) const
    {
        element found;
        // An absent result can be indexed again, so material["a"]["b"] on a material without "a"
        // is simply absent.
        return IsObject() && !e_.at_key(key).get(found) ? Value(found) : Value();
    }
    // The elements of an array (empty for anything else), for indexing.
    std::vector<Value> Items() const
    {
        // Copied into a vector because simdjson's own array walks from its start to reach an
        // element by number.
        std::vector<Value> out;
        simdjson::dom::array a;
        if (IsArray() && !e_.get_array().get(a))
            for (element x : a)
                out.emplace_back(x);
        return out;
    }
    // An object's members in order.
    std::vector<std::pair<std::string, Value>> Members() const
    {
        // Used where the keys are not known beforehand, as with a primitive's attribute names.
        // Anything but an object gives an empty list, so callers that must tell the two apart test
        // IsObject first.
        std::vector<std::pair<std::string, Value>> out;
        simdjson::dom::object o;
        if (IsObject() && !e_.get_object().get(o))
            for (auto field : o)
                out.emplace_back(std::string(field.key), Value(field.value));
        return out;
    }

private:
    // Only a handle into the parser's document: copying a Value is cheap, but it is valid no
    // longer than that document.
    element e_;
    bool present_ = false;
};

std::string StringAt(const Value& object, const char* key) { return object[key].AsString(); }

// The index held at `object[key]`, or -1.
int64_t IndexAt(const Value& object, const char* key)
{
    const Value v = object[key];
    // The bound keeps the cast from turning a huge number negative, so -1 always means that there
    // is no usable index.
    return v.IsUnsigned() && v.AsUnsigned() <= uint64_t(INT64_MAX) ? static_cast<int64_t>(v.AsUnsigned()) : -1;
}

// Accepts the -1 of IndexAt and gives null for it, as for an index past the end. The pointer is
// into `array` and lasts as long as that vector is left unchanged.
const Value* Element(const std::vector<Value>& array, int64_t index)
{
    return index >= 0 && uint64_t(index) < array.size() ? &array[size_t(index)] : nullptr;
}

// Checks the references between the top-level arrays and the byte ranges of
// views and accessors: the reader trusts them.
class ReferenceCheck {
public:
    explicit ReferenceCheck(const Value& json) : json_(json)
    {
        // Each array gets an entry, an empty one when the file lacks it or holds something else
        // there. Array() looks names up without testing for a miss, so a check on a further
        // top-level array must add its key here.
        for (const char* key : {"buffers", "bufferViews", "accessors", "meshes", "nodes", "skins", "cameras",
                                "materials", "textures", "images", "samplers", "scenes", "animations"})
            arrays_.emplace(key, json[key].Items());
    }

    std::string Run()
    {
        // The first problem ends the run. Only std::string is caught, so a check must throw one: a
        // bare literal would be a const char* and escape, hence the std::string(...) around fixed
        // texts below.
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
    // A reference, not a copy: the root Value must live as long as this object.
    const Value& json_;
    std::map<std::string, std::vector<Value>, std::less<>> arrays_;

    const std::vector<Value>& Array(std::string_view key) const { return arrays_.find(key)->second; }
    size_t Count(std::string_view key) const { return Array(key).size(); }

    // object[key], when present, indexes `array`.
    void Index(const Value& object, const char* key, const char* array, const std::string& where, bool required = false)
    {
        if (!object.Has(key)) {
            if (required)
                throw where + " has no " + key;
            return;
        }
        const Value v = object[key];
        // An empty array has no valid index, so a reference into an array that the file lacks is
        // refused here too.
        if (!v.IsUnsigned() || v.AsUnsigned() >= Count(array))
            throw where + "'s " + key + " names no entry of " + array;
    }

    // Keeps absent and malformed apart: an absent key gives `fallback`, while a value such as -4
    // or "x" gives UINT64_MAX, which as an offset lies beyond any ordinary size.
    static uint64_t Unsigned(const Value& object, const char* key, uint64_t fallback = 0)
    {
        if (!object.Has(key))
            return fallback;
        const Value v = object[key];
        return v.IsUnsigned() ? v.AsUnsigned() : UINT64_MAX;
    }

    void CheckBuffers()
    {
        const std::vector<Value>& buffers = Array("buffers");
        const std::vector<Value>& views = Array("bufferViews");
        for (size_t i = 0; i < views.size(); ++i) {
            const Value& v = views[i];
            const std::string where = "buffer view " + std::to_string(i);
            // Required, since the lookup in `buffers` two lines down uses the index without a test
            // of its own.
            Index(v, "buffer", "buffers", where, true);
            const uint64_t offset = Unsigned(v, "byteOffset"), length = Unsigned(v, "byteLength");
            const uint64_t size = Unsigned(buffers[v["buffer"].AsUnsigned()], "byteLength");
            // With a buffer of 100 bytes and an offset of 60, a length of 40 fits and 41 does not.
            // The offset is compared first so that size - offset cannot wrap, and no sum of the
            // two is formed.
            if (offset > size || length > size - offset)
                throw where + " runs past its buffer";
        }
        const std::vector<Value>& accessors = Array("accessors");
        for (size_t i = 0; i < accessors.size(); ++i) {
            const Value& a = accessors[i];
            const std::string where = "accessor " + std::to_string(i);
            // A sparse accessor takes some of its values from further buffer views, which the
            // range check below does not cover.
            if (a.Has("sparse"))
                throw where + " is sparse";
            // The format lets an accessor omit its view, but the range check below needs one to
            // measure against.
            Index(a, "bufferView", "bufferViews", where, true);
            const uint64_t count = Unsigned(a, "count", UINT64_MAX);
            const uint64_t component = ComponentBytes(Unsigned(a, "componentType"));
            const uint64_t width = TypeWidth(a["type"].AsString());
            // A missing count takes the fallback UINT64_MAX and so fails together with a malformed
            // one. An unknown component type or type has a size of 0 and fails as well.
            if (count == UINT64_MAX || !component || !width || count > (uint64_t(1) << 32))
                throw where + " has no count, component type or type that can be read";
            const Value& view = views[a["bufferView"].AsUnsigned()];
            const uint64_t element = component * width;
            // Without a byteStride, or with one smaller than an element, the elements count as
            // tightly packed.
            const uint64_t stride = std::max(element, Unsigned(view, "byteStride"));
            const uint64_t offset = Unsigned(a, "byteOffset"), length = Unsigned(view, "byteLength");
            // The last element needs its own bytes but no padding after it: three VEC3 of floats
            // at a stride of 16 take 2 * 16 + 12 = 44 bytes, not 48. With a count of 0 nothing is
            // read, and count - 1 would wrap, so that case is passed over.
            if (count && (offset > length || (count - 1) * stride + element > length - offset))
                throw where + " runs past its buffer view";
        }
    }

    // Bytes of one component. 0 stands for a type that is not known, which CheckBuffers refuses;
    // an absent componentType reads as 0 and ends there too.
    static uint64_t ComponentBytes(uint64_t type)
    {
        switch (type) {
        case 5120: case 5121: return 1;
        case 5122: case 5123: return 2;
        case 5125: case 5126: return 4;
        default: return 0;
        }
    }

    // Components in one element, multiplied by ComponentBytes for its size: a MAT4 of floats is 16
    // * 4 = 64 bytes. 0 marks an unknown or absent type.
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

    // The attributes the reader takes as given, by the types and component
    // types the format allows them (it reads joints as integers, weights
    // and the rest as numbers of their own width).
    static bool AttributeKindAllowed(const std::string& name, const Value& accessor)
    {
        const std::string type = accessor["type"].AsString();
        const uint64_t component = Unsigned(accessor, "componentType");
        // Type and component type must both match: a POSITION of VEC3 with component type 5123 is
        // refused, although TEXCOORD_0 may use 5123.
        const auto is = [&](const char* t, std::initializer_list<uint64_t> components) {
            return type == t && std::find(components.begin(), components.end(), component) != components.end();
        };
        if (name == "POSITION" || name == "NORMAL")
            return is("VEC3", {5126});
        if (name == "TANGENT")
            return is("VEC4", {5126});
        if (name.starts_with("TEXCOORD_"))
            return is("VEC2", {5126, 5121, 5123});
        if (name.starts_with("COLOR_"))
            return is("VEC3", {5126, 5121, 5123}) || is("VEC4", {5126, 5121, 5123});
        if (name.starts_with("JOINTS_"))
            return is("VEC4", {5121, 5123});
        if (name.starts_with("WEIGHTS_"))
            return is("VEC4", {5126, 5121, 5123});
        // Any other attribute name, such as an application's own, passes whatever its accessor
        // holds.
        return true;
    }

    void CheckMeshes()
    {
        const std::vector<Value>& meshes = Array("meshes");
        for (size_t m = 0; m < meshes.size(); ++m) {
            const Value primitiveList = meshes[m]["primitives"];
            if (!primitiveList.IsArray())
                throw "mesh " + std::to_string(m) + " has no primitives";
            const std::vector<Value> primitives = primitiveList.Items();
            for (size_t p = 0; p < primitives.size(); ++p) {
                const Value& prim = primitives[p];
                const std::string where = "mesh " + std::to_string(m) + " primitive " + std::to_string(p);
                // Members() would give an empty list for a missing or mistyped value, and the loop
                // below would then pass the primitive without a word.
                if (!prim["attributes"].IsObject())
                    throw where + " has no attributes";
                for (const auto& [name, accessor] : prim["attributes"].Members()) {
                    if (!accessor.IsUnsigned() || accessor.AsUnsigned() >= Count("accessors"))
                        throw where + "'s attribute " + name + " names no accessor";
                    // The index has to be proved good by the test above before the accessor is
                    // fetched with it.
                    if (!AttributeKindAllowed(name, Array("accessors")[accessor.AsUnsigned()]))
                        throw where + "'s attribute " + name + " is not of a type and component type glTF allows it";
                }
                // Both are optional: a primitive may draw its vertices without indices and may
                // have no material.
                Index(prim, "indices", "accessors", where);
                Index(prim, "material", "materials", where);
                if (prim["targets"].IsArray())
                    for (const Value& t : prim["targets"].Items()) {
                        if (!t.IsObject())
                            throw where + " has a morph target that is no object";
                        for (const auto& [name, accessor] : t.Members())
                            if (!accessor.IsUnsigned() || accessor.AsUnsigned() >= Count("accessors"))
                                throw where + "'s morph target names no accessor";
                    }
            }
        }
    }

    void CheckNodes()
    {
        // The nodes make trees: the reader gives each node one place.
        const std::vector<Value>& nodes = Array("nodes");
        // Filled for all nodes before the scenes are looked at, because the check of a scene's
        // roots needs every parent to be known.
        std::vector<uint8_t> hasParent(nodes.size(), 0);
        for (size_t n = 0; n < nodes.size(); ++n) {
            const Value& node = nodes[n];
            const std::string where = "node " + std::to_string(n);
            Index(node, "mesh", "meshes", where);
            Index(node, "skin", "skins", where);
            Index(node, "camera", "cameras", where);
            for (const Value& c : node["children"].Items()) {
                // A node that names itself as its child would make a walk down the tree endless.
                if (!c.IsUnsigned() || c.AsUnsigned() >= nodes.size() || c.AsUnsigned() == n)
                    throw where + " has a child that is no other node";
                // Reads the mark and sets it in one step. The second parent throws at once, so the
                // counter never passes 2.
                if (hasParent[c.AsUnsigned()]++)
                    throw "node " + std::to_string(c.AsUnsigned()) + " is the child of more than one node";
            }
        }
        for (const Value& scene : Array("scenes")) {
            // Fresh for each scene: two scenes may share a root, but one scene may not list it
            // twice.
            std::vector<uint8_t> listed(nodes.size(), 0);
            for (const Value& n : scene["nodes"].Items()) {
                if (!n.IsUnsigned() || n.AsUnsigned() >= Count("nodes"))
                    throw std::string("a scene names a node that is not there");
                // Refusing roots that have a parent also keeps rings out of scenes. In 0 -> 1 -> 0
                // each node has the other as its parent, so neither can be named here, and a
                // parent from outside the ring would be a second one.
                if (listed[n.AsUnsigned()]++ || hasParent[n.AsUnsigned()])
                    throw "a scene names node " + std::to_string(n.AsUnsigned()) + " twice, or as well as its parent";
            }
        }
        Index(json_, "scene", "scenes", "the file");
    }

    void CheckSkins()
    {
        const std::vector<Value>& skins = Array("skins");
        for (size_t s = 0; s < skins.size(); ++s) {
            const std::string where = "skin " + std::to_string(s);
            const Value& skin = skins[s];
            // Optional in the format, but the reader of this assimp needs them.
            Index(skin, "inverseBindMatrices", "accessors", where, true);
            Index(skin, "skeleton", "nodes", where);
            const std::vector<Value> joints = skin["joints"].Items();
            // Covers a skin whose "joints" is missing or not an array as well, since Items() is
            // empty for those.
            if (joints.empty())
                throw where + " has no joints";
            for (const Value& j : joints)
                if (!j.IsUnsigned() || j.AsUnsigned() >= Count("nodes"))
                    throw where + " names a joint that is not a node";
        }
    }

    void CheckAnimations()
    {
        const std::vector<Value>& animations = Array("animations");
        const std::vector<Value>& accessors = Array("accessors");
        for (size_t a = 0; a < animations.size(); ++a) {
            const std::string where = "animation " + std::to_string(a);
            if (!animations[a]["samplers"].IsArray() || !animations[a]["channels"].IsArray())
                throw where + " has no samplers or channels";
            const std::vector<Value> samplers = animations[a]["samplers"].Items();
            for (const Value& s : samplers) {
                // Both indices are required because the accessors are fetched with them directly
                // below.
                Index(s, "input", "accessors", where + " sampler", true);
                Index(s, "output", "accessors", where + " sampler", true);
                // Key times are floats, and every key has its values.
                const Value& input = accessors[s["input"].AsUnsigned()];
                const Value& output = accessors[s["output"].AsUnsigned()];
                const uint64_t keys = Unsigned(input, "count"), values = Unsigned(output, "count");
                // An input without a count reads as 0 keys and is refused here, which also keeps
                // the remainder below from dividing by zero.
                if (Unsigned(input, "componentType") != 5126 || input["type"].AsString() != "SCALAR" || keys == 0)
                    throw where + " has key times that are not floats";
                // More than one value per key is allowed, in equal shares: cubic splines store
                // three, and morph weights one per target. With 10 keys, 30 values pass and 25 do
                // not.
                if (values < keys || values % keys != 0)
                    throw where + " has a sampler whose values do not match its keys";
            }
            for (const Value& c : animations[a]["channels"].Items()) {
                // The index counts within this animation's own samplers, not the top-level array
                // of the same name, so Index() cannot be used for it.
                if (!c["sampler"].IsUnsigned() || c["sampler"].AsUnsigned() >= samplers.size())
                    throw where + " has a channel without a sampler";
                if (!c["target"].IsObject())
                    throw where + " has a channel without a target";
                Index(c["target"], "node", "nodes", where + " channel", true);
                const std::string path = c["target"]["path"].AsString();
                if (path != "translation" && path != "rotation" && path != "scale" && path != "weights")
                    throw where + " has a channel whose path is not translation, rotation, scale or weights";
                // The values of the type its path takes, which the reader assumes.
                const Value& output = accessors[samplers[c["sampler"].AsUnsigned()]["output"].AsUnsigned()];
                const std::string type = output["type"].AsString();
                const uint64_t component = Unsigned(output, "componentType");
                const bool floats = component == 5126;
                const bool normalized = component == 5120 || component == 5121 || component == 5122 || component == 5123;
                // Rotations and weights may be floats or the small integer types, while
                // translation and scale must be floats: a VEC4 of 5122 fits a rotation, a VEC3 of
                // 5122 fits no path. An output accessor shared by several channels has to fit each
                // of them.
                const bool fits = path == "rotation" ? type == "VEC4" && (floats || normalized)
                                  : path == "weights" ? type == "SCALAR" && (floats || normalized)
                                                      : type == "VEC3" && floats;
                if (!fits)
                    throw where + " has a " + path + " channel whose values are not of the type glTF gives them";
            }
        }
    }

    void CheckTexturesAndImages()
    {
        for (const Value& t : Array("textures")) {
            // Optional, as a texture may leave out its image or its sampler; ReadGltfExtras then
            // finds no image name for it.
            Index(t, "source", "images", "a texture");
            Index(t, "sampler", "samplers", "a texture");
        }
        // An image kept outside the buffers has no bufferView, and Index passes it.
        for (const Value& i : Array("images"))
            Index(i, "bufferView", "bufferViews", "an image");
        for (const Value& m : Array("materials")) {
            if (!m.IsObject())
                throw std::string("a material is no object");
            // The texture entry itself may be absent, but one that is there must be an object with
            // an index: Index treats a null or a number as having none and throws.
            for (const char* key : {"normalTexture", "occlusionTexture", "emissiveTexture"})
                if (m.Has(key))
                    Index(m[key], "index", "textures", std::string("a material's ") + key, true);
            if (m["pbrMetallicRoughness"].IsObject())
                for (const char* key : {"baseColorTexture", "metallicRoughnessTexture"})
                    if (m["pbrMetallicRoughness"].Has(key))
                        Index(m["pbrMetallicRoughness"][key], "index", "textures", std::string("a material's ") + key, true);
        }
    }
};

} // namespace

GltfExtras ReadGltfExtras(std::span<const uint8_t> file)
{
    GltfExtras extras;
    // Settled before the JSON is looked for, since a version 1 header is laid out differently and
    // JsonText would misread it. Eight bytes are needed to reach the version field.
    if (file.size() >= 8 && std::memcmp(file.data(), "glTF", 4) == 0 && GetU32(file.data() + 4) != 2) {
        extras.isGltf = true;
        // Capped so that a huge version number does not turn negative in the signed field.
        extras.version = static_cast<int32_t>(std::min<uint32_t>(GetU32(file.data() + 4), INT32_MAX));
        return extras;
    }
    std::string_view text;
    // A .glb whose first chunk is not JSON or is cut short returns with isGltf still false.
    // SceneReader::Read tests the lengths in the header and chunks itself and reports a truncated
    // file in its own words.
    if (!JsonText(file, text))
        return extras;
    // A UTF-8 byte order mark would hide the '{' that the test of the first character looks for.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    // Files of other kinds are seldom JSON: their first byte says so before
    // anything is copied.
    const size_t first = text.find_first_not_of(" \t\r\n");
    const bool binary = file.size() >= 4 && std::memcmp(file.data(), "glTF", 4) == 0;
    // Owns the document that `root` and every Value below point into, so it has to stay in scope
    // until the last name is copied.
    simdjson::dom::parser parser;
    element root;
    const bool parsed = first != std::string_view::npos && text[first] == '{' &&
                        !parser.parse(text.data(), text.size()).get(root) && root.type() == element_type::OBJECT;
    const Value json = parsed ? Value(root) : Value();
    // JSON without an "asset" is taken for some other kind of file unless the bytes began as a
    // binary glTF.
    if (!parsed || !json.Has("asset")) {
        // A binary glTF's JSON must parse; assimp's own parser takes more
        // than the format allows and then trusts what it read.
        if (binary) {
            extras.isGltf = true;
            extras.problem = "its JSON cannot be read";
        }
        return extras;
    }
    extras.isGltf = true;
    // glTF 1.0 names its objects by keys, not indices: none of what follows applies.
    const std::string version = StringAt(json["asset"], "version");
    if (!version.empty() && version[0] != '2') {
        // Only the first character counts: "1.0" gives 1 and "x" gives 0. An absent version does
        // not come here and is read as 2.
        extras.version = version[0] >= '0' && version[0] <= '9' ? version[0] - '0' : 0;
        return extras;
    }
    extras.problem = ReferenceCheck(json).Run();
    if (!extras.problem.empty())
        return extras;

    for (const Value& mesh : json["meshes"].Items()) {
        std::vector<std::string> names;
        for (const Value& name : mesh["extras"]["targetNames"].Items())
            names.push_back(name.AsString());
        // Added even when empty, so that a position in targetNames remains the mesh's index in the
        // file.
        extras.targetNames.push_back(std::move(names));
    }
    const std::vector<Value> textures = json["textures"].Items();
    const std::vector<Value> images = json["images"].Items();
    for (const Value& material : json["materials"].Items()) {
        std::string name;
        const Value texture = material["pbrMetallicRoughness"]["baseColorTexture"];
        // Each step that leads nowhere gives null and leaves the name empty: a material without a
        // texture has index -1, and so has a texture without a source.
        if (const Value* t = Element(textures, IndexAt(texture, "index")))
            if (const Value* image = Element(images, IndexAt(*t, "source")))
                name = StringAt(*image, "name");
        // One entry per material goes into both lists, whether it has a name or not: the importer
        // finds a material's index in materialNames and uses it in materialImageName.
        extras.materialImageName.push_back(std::move(name));
        extras.materialNames.push_back(StringAt(material, "name"));
    }
    for (const Value& animation : json["animations"].Items())
        extras.animationNames.push_back(StringAt(animation, "name"));
    return extras;
}
