// GltfMaker: small glTF 2.0 files for the import tests, the build benchmark
// and the fuzz corpus. The caller writes the JSON (nodes, meshes, skins,
// animations) and asks for accessors over data appended to the one buffer.
//
//   GltfMaker g;
//   const int pos = g.Floats({0,0,0, 1,0,0, 0,1,0}, "VEC3", true);
//   g.json["meshes"] = {{{"primitives", {{{"attributes", {{"POSITION", pos}}}}}}}};
//   g.json["nodes"] = {{{"mesh", 0}}};
//   g.json["scenes"] = {{{"nodes", {0}}}};
//   std::vector<uint8_t> glb = g.Glb();
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

class GltfMaker {
public:
    GltfMaker();

    nlohmann::json json;       // "asset", "buffers", "bufferViews", "accessors" are filled by the maker
    std::vector<uint8_t> bin;

    // FLOAT accessors; `bounds` adds min and max (POSITION needs them).
    int Floats(const std::vector<float>& values, const char* type, bool bounds = false);
    // UNSIGNED_SHORT indices, UNSIGNED_BYTE joints.
    int Shorts(const std::vector<uint16_t>& values, const char* type = "SCALAR");
    int Bytes(const std::vector<uint8_t>& values, const char* type);

    // A scene of one node with one mesh of the primitive `prim`, whose
    // material 0 shows texture 0 of image 0; the caller writes "images".
    void TexturedMesh(nlohmann::json prim);

    std::vector<uint8_t> Glb() const;
    // A .gltf whose buffer is a data: URI would need base64; instead the
    // buffer is written as `binName` beside it by the caller.
    std::string GltfText(const std::string& binName) const;
};
