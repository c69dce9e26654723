// One picture of a model as the 3D view would show it, drawn without a
// window or a display server (an offscreen OpenGL context through EGL) with
// the same code that paints the view, and written as a PNG file.
#pragma once

#include <cstdint>
#include <string>

#include "fastbmp/pngfile.h"
#include "viewer/model/models.h"
#include "viewer/view/scene.h"

// The sides a picture may have, in pixels.
inline constexpr int32_t kMinRenderSide = 16;
inline constexpr int32_t kMaxRenderSide = 8192;

// Which frame to draw: a frame number, or the first frame of a given name.
struct FrameChoice {
    bool byName = false;
    int64_t index = 0;
    std::string name;
};

struct RenderRequest {
    std::string modelPath;
    int32_t width = 512;
    int32_t height = 512;
    FrameChoice frame;
    CameraPreset view = CameraPreset::ThreeD;
    std::string sky;  // a level's sky; empty (or "none") for none
};

// The frame number that `choice` names in `model`; raises a QorError with a
// message when the model has no such frame.
int32_t ResolveFrame(const TModel& model, const FrameChoice& choice);

// Loads the model and its skins (through the data directory of the game-file
// lookup, with the log lines of an open), draws it and returns the picture
// (RGB, top row first). Model, CurrentFrame and the camera stay as the
// picture was drawn; the textures go with the offscreen context. Raises a
// QorError: the model's own I/O errors, a model that cannot be read or a
// frame it does not have (these texts begin with the model's path and ": "),
// a size out of range, no OpenGL context.
PngPicture RenderModelPicture(const RenderRequest& request);

// RenderModelPicture, encoded and written atomically to `outPath`.
void RenderModelToPng(const RenderRequest& request, const std::string& outPath);
