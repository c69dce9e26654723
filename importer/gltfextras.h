// What the model import needs from a glTF file's JSON that assimp does not
// hand on: the morph targets' names (mesh.extras.targetNames), the images'
// names (the export gives each the game path of its skin) and which image
// each material shows.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct GltfExtras {
    bool isGltf = false;                               // the bytes were a glTF (.glb or .gltf JSON)
    int32_t version = 2;                               // its major version (asset.version, the .glb header's)
    std::vector<std::vector<std::string>> targetNames; // per glTF mesh; empty when it names none
    std::vector<std::string> materialImageName;        // per material: its base colour image's name, or ""
    std::vector<std::string> materialNames;            // per material: its name, or ""
    std::vector<std::string> animationNames;           // per animation, "" when unnamed
    // What makes the file unsafe to hand to assimp (an index that points
    // nowhere, data past its buffer, a skin without inverse bind matrices,
    // which assimp's reader would follow into memory it does not own); ""
    // when nothing.
    std::string problem;
};

// Reads the JSON of a `.glb` (its first chunk) or of a `.gltf`. Bytes that
// are neither, or JSON that does not parse, give an empty result: assimp
// reports what is wrong with the file itself. A glTF of another version
// than 2 gives only `isGltf` and `version`.
GltfExtras ReadGltfExtras(std::span<const uint8_t> file);
