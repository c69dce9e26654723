// The export on arbitrary model bytes: the mesh gathered from the frame walk,
// a binary glTF (for a share of the inputs) and an OBJ built in memory (no
// skins, no files), and the glTF read back through our own reader, every
// accessor within its view.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz/fuzzsupport.h"
#include "platform/ioerror.h"
#include "tests/support/glbreader.h"
#include "meshscope/export/exportmesh.h"
#include "meshscope/export/gltfwriter.h"
#include "meshscope/export/objwriter.h"
#include "mvm/sequences.h"

namespace {

// Every frame is a target with a weight for every frame in each key: the
// work grows with the square of the frames, so the inputs stay small (the
// layout does not change with more frames, only the time a run takes).
constexpr int32_t kMostFrames = 3;
constexpr size_t kMostFrameBytes = 16 * 1024;

void CheckGlb(const std::vector<ExportFile>& files)
{
    if (files.size() != 1)
        __builtin_trap();
    std::vector<uint8_t> bytes;
    for (const auto& part : files[0].parts)
        bytes.insert(bytes.end(), part.begin(), part.end());
    const GltfRead g = ReadGlb(bytes);
    const size_t accessors = g.json.at("accessors").size();
    for (size_t a = 0; a < accessors; ++a) {
        if (g.json["accessors"][a]["componentType"] == 5126)
            g.Floats(int(a));
        else
            g.Integers(int(a));
    }
}

uint32_t Hash(const uint8_t* data, size_t size)
{
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < size; ++i)
        h = (h ^ data[i]) * 16777619u;
    return h;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QuietNotices();

    TModel model;
    try {
        LoadModelFromBytes(model, std::span<const uint8_t>(data, size));
    } catch (const QorError&) {
        return 0;
    }
    if (!model.HasModel() || model.numFrames > kMostFrames || model.frames.size() > kMostFrameBytes)
        return 0;
    try {
        const ExportMesh mesh = BuildExportMesh(model, AllFrames(model));
        const std::vector<ExportSkin> skins;
        // Writing the files costs many times the mesh, and writing the glTF
        // and reading it back most of all: one input in sixteen goes through
        // the glTF, another one in sixteen through the OBJ of its last frame;
        // all build the mesh. The share is drawn from a hash of every byte,
        // so that any mutation draws again.
        const uint32_t share = Hash(data, size) >> 28;
        if (share == 0)
            CheckGlb(BuildGlb({&mesh, &skins, SplitSequences(model), "fuzz"}, "fuzz.glb"));
        if (share == 8) {
            const ExportMesh one = BuildExportMesh(model, {model.numFrames - 1});
            BuildObj({&one, &skins, "fuzz"}, "fuzz.obj", "fuzz");
        }
    } catch (const QorError&) {
    } catch (const GltfReadError&) {
        __builtin_trap();  // the file we wrote does not read back
    }
    return 0;
}
