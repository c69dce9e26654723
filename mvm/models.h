// The MVM model file: the in-memory record, its loader and the header report.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The 80-byte file header, fields in file order.
struct TModelHeader {
    char magic[4] = {};
    int32_t version = 0;
    float origin[3] = {};
    int32_t frameSize = 0;
    int32_t numSkins = 0;
    int32_t numVertices = 0;
    int32_t numTexCoords = 0;
    int32_t numTriangles = 0;
    int32_t numGlCommands = 0;
    int32_t numFrames = 0;
    int32_t numSurfaces = 0;
    int32_t offsetSkins = 0;
    int32_t offsetTexCos = 0;
    int32_t offsetTriangles = 0;
    int32_t offsetFrames = 0;
    int32_t offsetGlCommands = 0;
    int32_t offsetSurfaces = 0;
    int32_t offsetEnd = 0;
};

inline constexpr int kSkinSlots = 33;
inline constexpr int kSkinNameSize = 64;
inline constexpr int kFrameHeaderSize = 40;
inline constexpr int kFrameNameSize = 16;

// A triangle record: eight little-endian int16 words. Word 0 chooses the
// skin wireframe's line colour; words 5, 6 and 7 index the texture
// coordinates of the three corners; words 1 to 4 are not read.
inline constexpr int kTriangleSize = 16;
// A texture-coordinate record: int16 s and t, in skin pixels.
inline constexpr int kTexCoordSize = 4;

struct ModelTriangle {
    int16_t word0 = 0;
    std::array<int16_t, 3> texCoords{};  // words 5, 6, 7
};
struct ModelTexCoord {
    int16_t s = 0;
    int16_t t = 0;
};

// One model on show. The sections are the file's raw bytes; a record whose
// glCommands is empty holds no model (HasModel() is false).
struct TModel {
    int32_t version = 0;
    int32_t frameSize = 0;
    int32_t numSkins = 0;
    int32_t numTexCoords = 0;
    int32_t numTriangles = 0;
    int32_t numGlCommands = 0;
    int32_t numFrames = 0;
    std::vector<uint8_t> skins;             // numSkins x 64
    std::vector<uint8_t> frames;            // numFrames x frameSize
    std::array<uint32_t, kSkinSlots> skinTextures{};  // GL texture names; 0 = none
    std::vector<int32_t> glCommands;        // numGlCommands + 1 words, last one 0
    std::vector<uint8_t> texCoords;         // numTexCoords x 4
    std::vector<uint8_t> triangles;         // numTriangles x 16
    // Changes whenever the sections change (every load and free), so that
    // frames decoded for drawing are never taken for another model's. Code
    // that edits the sections of a loaded record in place gives it a new
    // one with NewModelSerial(); 0 means "never cached".
    uint64_t serial = 0;

    bool HasModel() const { return !glCommands.empty(); }
};

uint64_t NewModelSerial();

// Fills `model` from the file at `path`. A missing file leaves the record
// untouched; a version other than 1 or 2 shows "Wrong model version: N" and
// leaves it empty; a section that the file cannot hold raises QorError
// ("Read beyond end of file") and leaves it empty. skinTextures is never touched.
void LoadModel(TModel& model, const std::string& path);
// The same load from bytes already in memory (everything but the missing-file case).
void LoadModelFromBytes(TModel& model, std::span<const uint8_t> bytes);
void FreeModel(TModel& model);
// The 80-byte header at the start of `bytes`, as the loader reads it; a
// shorter buffer raises "Read beyond end of file".
TModelHeader ReadModelHeader(std::span<const uint8_t> bytes);
void LogModelHeader(const TModelHeader& header);

// Skin name i (up to the first NUL, at most 64 bytes); "" when out of range.
std::string SkinName(const TModel& model, int index);
// Frame name i (up to the first NUL, at most 16 bytes); "" when out of range.
std::string FrameName(const TModel& model, int index);

// How many triangle and texture-coordinate records the record holds: the
// counts, cut to what the sections really hold.
int64_t TriangleCount(const TModel& model);
int64_t TexCoordCount(const TModel& model);
// Record i; i must be below the count above.
ModelTriangle TriangleAt(const TModel& model, int64_t index);
ModelTexCoord TexCoordAt(const TModel& model, int64_t index);

// The general number format: at most 15 significant digits, no trailing
// zeros, no point for whole numbers, exponent only below 1E-5 or from 1E15
// ("1E-6", "1.5E20"). The decimal separator defaults to the C locale's
// current one (the user's locale once the application has set it).
std::string FormatGeneral(double value, char decimalSeparator = 0);
