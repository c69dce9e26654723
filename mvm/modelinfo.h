// What a model holds, for `qormvm info`: the header, each frame with its
// box, the sequences as the viewer's chooser names them, the skins and the
// GL command lists; as text or as one JSON document.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "mvm/models.h"
#include "mvm/sequences.h"

struct FrameInfo {
    std::string name;
    std::array<float, 3> scale{}, translate{};
    std::array<float, 3> lo{}, hi{};  // the box of the frame's vertices as drawn (model axes)
};

struct ListInfo {
    bool fan = false;
    int32_t slot = 0;
    int32_t vertices = 0;
    int32_t triangles = 0;  // the triangles it draws
};

struct ModelInfo {
    TModelHeader header;
    int64_t vertices = 0;     // per frame, as frameSize gives them
    // Vertices at a place (in every frame) that another vertex shares, kept
    // apart because their normal indices differ in some frame: hard edges.
    int64_t keptApart = 0;
    std::vector<FrameInfo> frames;
    std::vector<FrameSequence> sequences;
    std::vector<std::string> skins;
    std::vector<ListInfo> lists;
    // Filled by a caller that knows more of each skin than the file says
    // (the viewer: its size and where it was found); the text shows a note
    // after its skin's name.
    std::vector<std::string> skinNotes;
};

// Reads the model as the viewer does; raises QorError when it cannot
// ("Wrong model version: N", "Read beyond end of file").
ModelInfo ReadModelInfo(std::span<const uint8_t> bytes);

std::string ModelInfoText(const ModelInfo& info);
std::string ModelInfoJson(const ModelInfo& info);  // one JSON document, with a newline
