// One complete picture of the 3D view, and the fixed GL state the view sets up.
// Plain OpenGL 1.1 and GLU: no Qt, so the drawing can be checked against a
// recording stand-in of the GL functions.
#pragma once

#include <array>
#include <string>

// The four status-bar texts that a paint produces.
struct StatusTexts {
    std::array<std::string, 4> panels;
};

// Draws sky and model with the camera state; needs the view's context
// current. Returns the status texts for the caller to show.
StatusTexts PaintScene();

// Where the camera sits for the current Angle1/Angle2 at `distance` from the
// origin (it always looks at the origin with +y up).
struct EyePosition {
    float x = 0, y = 0, z = 0;
};
EyePosition CameraEye(float distance);

// The camera presets of the View menu. Each sets all four camera values.
enum class CameraPreset { Front, Side, ThreeD, Weapon };
struct CameraValues {
    float angle1 = 0, angle2 = 0, zoom = 30, viewHeight = 0;
};
CameraValues PresetCamera(CameraPreset preset);
// Puts the preset's values into Angle1, Angle2, Zoom and ViewHeight.
void ApplyCameraPreset(CameraPreset preset);

// The fixed state of the view's context, set once after it is created.
// `width`/`height` are the drawing surface's size in device pixels.
void InitGL(int width, int height);

// Perspective projection and viewport for a new surface size; a zero height
// counts as 1. Leaves the projection matrix current.
void ResizeGL(int width, int height);
