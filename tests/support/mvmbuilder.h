// MvmBuilder writes the bytes of a model file for tests, so that a test states
// only the few values that matter.
//
// Layout written by Bytes(): the 80-byte header, then the skin names, texture
// coordinates, triangles, frames and GL command words, one after the other
// (offsetSurfaces and offsetEnd both point at the end; numSurfaces is 0).
// Every header field is computed from what was added, and any of them can be
// overridden afterwards with Patch() to write a lying file.
//
//   auto bytes = MvmBuilder()
//                    .Version(2)
//                    .Skin("models/a/skin.wal")
//                    .Frame("stand1", {1, 1, 1}, {0, 0, 0}, {{0, 0, 0, 0}, {10, 0, 0, 5}, {0, 10, 0, 7}})
//                    .Strip(0, {{0, 0.f, 0.f}, {1, 1.f, 0.f}, {2, 0.f, 1.f}})
//                    .End()
//                    .Bytes();
//
//   MvmBuilder().Patch([](TModelHeader& h) { h.numFrames = 1000; })   // lies about the frame count
//
// Vertices are stored in the layout of the file's version: version 1 as four
// bytes (x, y, z, normal), any other version as one packed little-endian word
// (x in bits 21..31, y in bits 11..20, z in bits 0..10) and the normal byte.
// Values wider than their field are cut to it. frameSize defaults to the
// 40-byte frame header plus the largest frame's vertices; smaller frames are
// padded with zero bytes.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "mvm/models.h"

struct MvmVertex {
    uint32_t x = 0, y = 0, z = 0;
    uint8_t normal = 0;
};

// One vertex of a GL command list: index into the frame's vertices, then s, t.
struct MvmGlVertex {
    int32_t index = 0;
    float s = 0, t = 0;
};

class MvmBuilder {
public:
    MvmBuilder& Version(int32_t version);
    MvmBuilder& Magic(const std::string& magic);  // up to 4 bytes, NUL-padded; default "MVM2"
    MvmBuilder& Origin(float x, float y, float z);
    MvmBuilder& NumVertices(int32_t n);            // report-only; default: vertices of the largest frame

    // A 64-byte skin entry; a name of 64 bytes or more is written without NUL (cut at 64).
    MvmBuilder& Skin(const std::string& name);
    MvmBuilder& TexCoord(int16_t s, int16_t t);
    // word0 chooses the wireframe colour; a, b, c are texture-coordinate indices (words 5..7).
    MvmBuilder& Triangle(int16_t word0, int16_t a, int16_t b, int16_t c);
    // name: up to 16 bytes, NUL-padded (16 bytes are written without NUL).
    MvmBuilder& Frame(const std::string& name, std::array<float, 3> scale, std::array<float, 3> translate,
                      std::vector<MvmVertex> vertices);
    MvmBuilder& FrameSize(int32_t frameSize);  // bytes per frame; frames are padded or cut to it

    // GL command lists: a strip of n vertices has count n, a fan count -n.
    // `skipped` fills the header's third word.
    MvmBuilder& Strip(int32_t slot, const std::vector<MvmGlVertex>& vertices, int32_t skipped = 0);
    MvmBuilder& Fan(int32_t slot, const std::vector<MvmGlVertex>& vertices, int32_t skipped = 0);
    MvmBuilder& End();                                   // the terminating zero word
    MvmBuilder& GlWords(const std::vector<int32_t>& words);  // raw words, appended as they are

    // Runs after the header has been computed, to write any field as a lie.
    MvmBuilder& Patch(std::function<void(TModelHeader&)> patch);

    TModelHeader Header() const;  // the header Bytes() writes (with patches)
    std::vector<uint8_t> Bytes() const;
    void WriteTo(const std::string& path) const;

    // A small valid model: version `version`, one skin "models/test/skin.wal",
    // one frame "frame1" of three vertices, one strip over them, terminator.
    static MvmBuilder OneTriangle(int32_t version = 2);

private:
    struct FrameData {
        std::string name;
        std::array<float, 3> scale, translate;
        std::vector<MvmVertex> vertices;
    };

    int32_t FrameSizeValue() const;
    int32_t VertexBytes() const { return version_ == 1 ? 4 : 5; }

    int32_t version_ = 2;
    std::string magic_ = "MVM2";
    std::array<float, 3> origin_{};
    int32_t numVertices_ = -1;
    int32_t frameSize_ = -1;
    std::vector<uint8_t> skins_;
    std::vector<uint8_t> texCoords_;
    std::vector<uint8_t> triangles_;
    std::vector<FrameData> frames_;
    std::vector<int32_t> glWords_;
    std::vector<std::function<void(TModelHeader&)>> patches_;
};

// One frame of BoxModel: its name and where the box's middle is (model axes).
struct BoxFrame {
    std::string name;
    std::array<float, 3> centre;
};

// A version 2 model of a box `size` units wide in each frame, on skin slot 0
// with these skins; every face in both windings, so that whatever is culled
// it shows.
MvmBuilder BoxModel(const std::vector<BoxFrame>& frames, float size, const std::vector<std::string>& skins = {});

// A model record in memory that holds only these skin names (and the one
// end word of an empty command list, so that it counts as a model).
TModel ModelWithSkins(const std::vector<std::string>& names);
