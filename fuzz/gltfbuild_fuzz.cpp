// A model built from arbitrary glTF bytes: read through assimp from memory
// (as a binary glTF, or as glTF JSON when the bytes start with "{"), frames
// sampled, then the MVM writer. Errors are expected; crashes and reads
// outside buffers are findings. A bounded frame rate keeps each input's
// work small: a file's own keys decide how many frames it gives.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "importer/importer.h"
#include "mvm/mvmwriter.h"
#include "platform/ioerror.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // glTF only: other bytes would go to assimp's other readers.
    if (size > 64 * 1024 || size < 4 || (data[0] != '{' && std::memcmp(data, "glTF", 4) != 0))
        return 0;
    const std::span<const uint8_t> bytes(data, size);
    ImportInput input;
    input.path = size && data[0] == '{' ? "fuzz.gltf" : "fuzz.glb";
    input.bytes = bytes;
    input.inMemory = true;
    ImportOptions options;
    options.fps = 2;
    try {
        const ImportResult imported = ImportModel({input}, options);
        // Only what a model could be: the sampling stays cheap.
        if (imported.model.frames.size() * imported.model.frames.front().positions.size() > 200000)
            return 0;
        BuildOptions build;
        build.version = size % 2 ? 2 : 1;
        BuildMvm(imported.model, build);
    } catch (const QorError&) {
    }
    return 0;
}
