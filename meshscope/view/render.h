// One picture of a model as the 3D view would show it, drawn without a
// window or a display server (an offscreen OpenGL context through EGL) with
// the same code that paints the view, and written as a PNG file.
#pragma once

#include <cstdint>
#include <string>

#include "fastbmp/pngfile.h"
#include "mvm/models.h"
#include "meshscope/model/viewerstate.h"
#include "meshscope/view/scene.h"

// The sides a picture may have, in pixels.
inline constexpr int32_t kMinRenderSide = 16;
inline constexpr int32_t kMaxRenderSide = 8192;

// Which frame to draw: a frame number, or the first frame of a given name.
// A number may have a fraction: `fraction` of the way (0..1) from frame
// `index` to the next frame of the file, drawn as smooth playback draws it.
struct FrameChoice {
    bool byName = false;
    int64_t index = 0;
    double fraction = 0;
    std::string name;
    std::string text;  // as given, for messages
};

struct RenderRequest {
    std::string modelPath;
    int32_t width = 512;
    int32_t height = 512;
    FrameChoice frame;
    CameraPreset view = CameraPreset::ThreeD;
    bool fit = false;  // then fitted as View > Fit model does, at the preset's angles
    std::string sky;   // a level's sky; empty (or "none") for none
    int32_t skin = 0;  // the skin chosen as in the skin list (0..32)
    InspectionAids aids;  // drawn over the model as View > Show draws them
};

// The frame number that `choice` names in `model` (the frame a fraction
// starts from); raises a QorError with a message when the model has no such
// frame, or no frame after it for a fraction to go towards.
int32_t ResolveFrame(const TModel& model, const FrameChoice& choice);

// Loads the model and its skins (through the data directory of the game-file
// lookup, with the log lines of an open), draws it and returns the picture
// (RGB, top row first). Model, CurrentFrame, CurrentSkin, ShownAids and the
// camera stay as the picture was drawn; the textures go with the offscreen context.
// Raises a QorError: the model's own I/O errors, a model that cannot be read,
// a frame or skin it does not have (these texts begin with the model's path
// and ": "), a size out of range, no OpenGL context.
PngPicture RenderModelPicture(const RenderRequest& request);

// RenderModelPicture, encoded and written atomically to `outPath`.
void RenderModelToPng(const RenderRequest& request, const std::string& outPath);
