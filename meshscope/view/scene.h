// One complete picture of the 3D view, and the fixed GL state the view sets up.
// Plain OpenGL 1.1 and GLU: no Qt, so the drawing can be checked against a
// recording stand-in of the GL functions.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "mvm/framearrays.h"
#include "meshscope/view/skybox.h"

// The four status-bar texts that a paint produces.
struct StatusTexts {
    std::array<std::string, 4> panels;
};

// How a paint draws. Reference: the model in immediate mode and the sky in
// its two full passes, call by call as designed. Fast (the view's): the
// model from vertex arrays decoded once per frame, the sky's covered pixels
// drawn once. Both give the same picture.
enum class PaintMethod { Reference, Fast };
extern PaintMethod ScenePaintMethod;

// Smooth playback: the model drawn `t` (0..1) of the way from CurrentFrame
// to frame `next`. The default draws CurrentFrame as it is.
struct FrameBlend {
    int32_t next = -1;
    float t = 0;
};

// What a drawing surface that keeps its picture between paints holds after
// a paint (the view keeps its picture), so that the next fast paint into it
// redraws only what changed: the sky it shows, and where the model is.
struct KeptPicture {
    bool valid = false;
    bool sky = false;
    uint64_t skyGeneration = 0;
    ViewTransform camera;
    ScreenRect model;
};

// Draws sky and model with the camera state; needs the view's context
// current. Returns the status texts for the caller to show. `kept`, when
// the surface keeps its picture, is what it holds from the last paint; the
// paint updates it.
StatusTexts PaintScene();
StatusTexts PaintScene(const FrameBlend& blend, KeptPicture* kept = nullptr);

// Where the camera sits for the current Angle1/Angle2 at `distance` from the
// origin (it always looks at the origin with +y up).
struct EyePosition {
    float x = 0, y = 0, z = 0;
};
EyePosition CameraEye(float distance);

// "Fit model": the Zoom and ViewCentre that put the points `xyz` (x, y, z
// each, GL axes, model units) in the middle of a view of `aspect` (width /
// height), filling about 80 % of its height (less when they are wide), seen
// at the angles Angle1/Angle2 and ViewHeight 0. False without points.
struct FitCamera {
    float zoom = 30;
    std::array<float, 3> centre{};
};
bool FitPoints(std::span<const float> xyz, double aspect, FitCamera& out);
// Fits frame CurrentFrame of Model: sets Zoom, ViewCentre and ViewHeight 0;
// the angles stay. False (nothing changed) when the frame draws nothing.
bool FitModelToView(double aspect);

// The camera presets of the View menu. Each sets all four camera values.
enum class CameraPreset { Front, Side, ThreeD, Weapon };
struct CameraValues {
    float angle1 = 0, angle2 = 0, zoom = 30, viewHeight = 0;
};
CameraValues PresetCamera(CameraPreset preset);
// Puts the preset's values into Angle1, Angle2, Zoom and ViewHeight, and the
// camera back on the model's origin (ViewCentre).
void ApplyCameraPreset(CameraPreset preset);

// The fixed state of the view's context, set once after it is created.
// `width`/`height` are the drawing surface's size in device pixels.
void InitGL(int width, int height);

// Perspective projection and viewport for a new surface size; a zero height
// counts as 1. Leaves the projection matrix current.
void ResizeGL(int width, int height);
