// 3D files -> SourceModel, through assimp: glTF 2.0 above all (shape keys,
// skins, one animation per action), and every other format assimp reads.
// Each animation is sampled into frames; a glTF that keys one morph target
// at a time (as the viewer's export writes it) gives one frame per target.
// No Qt, no OpenGL.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "mvm/sourcemodel.h"

struct ImportOptions {
    double fps = 15;                       // frames a second of animation sampled
    std::vector<std::string> animations;   // names to take; empty: all
    float scale = 1;                       // multiplies every position
    std::vector<std::string> skinNames;    // per material in order; the rest named as usual
    int32_t skinWidth = 0, skinHeight = 0; // every skin's size, whatever its picture's; 0: none given
};

// A material's picture as the file holds it (PNG, BMP, JPEG, TGA: read with
// DecodePicture, or DecodeRgbPicture of fastbmp/anypicture.h for its pixels
// as they look), with the game path its skin has in the model.
struct MaterialPicture {
    int32_t slot = 0;
    std::string gamePath;
    std::string source;            // where it came from: a file path, or "embedded"
    std::vector<uint8_t> file;     // empty when the material has no picture that could be read
};

struct ImportResult {
    SourceModel model;
    std::vector<MaterialPicture> pictures;   // one per skin slot
    std::vector<std::string> log;            // one line per input read, then notes
};

// Called now and then while frames are sampled: frames done, frames in all.
using ImportProgress = std::function<void(int64_t done, int64_t total)>;

// One input: a file on disk (companion files such as a .gltf's buffers and
// pictures are read beside it), or bytes in memory with a name whose
// extension tells the format.
struct ImportInput {
    std::string path;
    std::span<const uint8_t> bytes;   // used when `inMemory`
    bool inMemory = false;
    std::string format;               // the extension that tells the format when `path`'s does not (".glb")
};

// Reads the inputs into one model, their frames in the order given. A
// Blender file (.blend) is read through Blender (importer/blendfile.h).
// Raises a QorError naming the file for one that cannot be read, holds no triangles,
// names an animation --anim did not find, or whose vertices do not match
// those of the first input.
ImportResult ImportModel(const std::vector<ImportInput>& inputs, const ImportOptions& options,
                         const ImportProgress& progress = {});
ImportResult ImportModelFiles(const std::vector<std::string>& paths, const ImportOptions& options,
                              const ImportProgress& progress = {});

// True for the file names whose extension assimp reads (".glb", ".obj",
// ".fbx", ...), compared without regard to case.
bool IsImportableModelFile(const std::string& path);

// The extensions of IsImportableModelFile, as "*.glb *.gltf ..." for an open
// dialog's filter.
std::string ImportableModelPatterns();

// The skin size that a material picture gives: its sides rounded to the
// nearest that a WAL may have (2, 4, ..., 256). Raises a QorError for a
// picture that cannot be read (PNG, BMP, JPEG and TGA are read).
void SkinSizeOfPicture(std::span<const uint8_t> file, int32_t& width, int32_t& height);

// The picture as a WAL named `gamePath`, converted as the converter turns a
// picture into a WAL (colours reduced the same way), first scaled (as the
// converter samples its levels) to `width` x `height` when given, else to
// the size SkinSizeOfPicture gives when its own is not one a WAL may have.
std::vector<uint8_t> SkinWalBytes(std::span<const uint8_t> file, const std::string& gamePath, int32_t width = 0,
                                  int32_t height = 0);
