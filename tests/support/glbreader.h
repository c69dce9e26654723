// Our own small glTF reader for the export tests and the export fuzz target:
// the GLB container (header, JSON chunk, BIN chunk) or a `.gltf` with its
// buffer file, and the data of accessors read through their buffer views,
// every range checked.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

struct GltfRead {
    nlohmann::json json;
    std::vector<uint8_t> bin;  // buffer 0

    // An accessor's components as floats (FLOAT) or as integers (UNSIGNED_*).
    std::vector<float> Floats(int accessor) const;
    std::vector<uint32_t> Integers(int accessor) const;
    // The bytes a buffer view covers (pictures).
    std::vector<uint8_t> ViewBytes(int view) const;
};

struct GltfReadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

GltfRead ReadGlb(const std::vector<uint8_t>& bytes);
// A `.gltf` file and the buffer its first buffer's uri names in the same folder.
GltfRead ReadGltfFile(const std::string& path);
