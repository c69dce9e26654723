#include "viewer/view/scene.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <numbers>

#include "viewer/model/framedraw.h"
#include "viewer/model/models.h"
#include "viewer/shell/viewerstate.h"
#include "viewer/view/skybox.h"

EyePosition CameraEye(float distance)
{
    // The angles become radians and go through sine and cosine in extended
    // precision; only the finished coordinates are rounded to float.
    const long double toRadians = (1.0L / 180.0L) * std::numbers::pi_v<long double>;
    const long double r1 = static_cast<long double>(Angle1) * toRadians;
    const long double r2 = static_cast<long double>(Angle2) * toRadians;
    const long double d = distance;
    // |cos r2| keeps the eye on the same side of the vertical axis for every
    // elevation: 135 degrees looks like 45, 180 like 0.
    const long double flat = std::fabs(std::cos(r2));
    EyePosition eye;
    eye.x = static_cast<float>(flat * std::sin(r1) * d);
    eye.y = static_cast<float>(std::sin(r2) * d);
    eye.z = static_cast<float>(flat * std::cos(r1) * d);
    return eye;
}

CameraValues PresetCamera(CameraPreset preset)
{
    switch (preset) {
    case CameraPreset::Front:
        return {0, 0, 30, 0};
    case CameraPreset::Side:
        return {90, 0, 30, 0};
    case CameraPreset::ThreeD:
        return {45, 45, 30, 0};
    case CameraPreset::Weapon:
        // Close up, for small models.
        return {175, 4, 1, 0};
    }
    return {};
}

void ApplyCameraPreset(CameraPreset preset)
{
    const CameraValues camera = PresetCamera(preset);
    Angle1 = camera.angle1;
    Angle2 = camera.angle2;
    Zoom = camera.zoom;
    ViewHeight = camera.viewHeight;
}

namespace {

void LookAtOrigin(float distance)
{
    const EyePosition eye = CameraEye(distance);
    gluLookAt(eye.x, eye.y, eye.z, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0);
}

} // namespace

StatusTexts PaintScene()
{
    if (SkyEnabled) {
        // The sky covers the whole picture, so only depth is cleared; its
        // camera only turns, and depth is cleared again so the model always
        // lies in front of it.
        glClear(GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        LookAtOrigin(1.0f);
        DrawSky();
        glClear(GL_DEPTH_BUFFER_BIT);
    } else {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    // A resize leaves the projection matrix current.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    LookAtOrigin(Zoom);
    glTranslatef(0.0f, ViewHeight, 0.0f);
    glScalef(0.3f, 0.3f, 0.3f);

    // The timer and the Return key only count up; the wrap to the first
    // frame happens here. An empty model has no frames, so it shows frame 0.
    if (CurrentFrame >= Model.numFrames)
        CurrentFrame = 0;

    StatusTexts status;
    status.panels[0] = "Frame: " + std::to_string(CurrentFrame);
    status.panels[1] = "Zoom: " + FormatGeneral(Zoom);
    status.panels[2] = "Angle1: " + FormatGeneral(Angle1);
    status.panels[3] = "Angle2: " + FormatGeneral(Angle2);

    glEnable(GL_TEXTURE_2D);
    if (Model.HasModel()) {
        // A skin index outside the slot table binds no texture rather than
        // reading past the table.
        const bool inRange = CurrentSkin >= 0 && CurrentSkin < kSkinSlots;
        glBindTexture(GL_TEXTURE_2D, inRange ? Model.skinTextures[static_cast<size_t>(CurrentSkin)] : 0u);
        DrawModelFrame(Model, CurrentFrame);
    }
    glFlush();
    return status;
}

void InitGL(int width, int height)
{
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glShadeModel(GL_SMOOTH);
    glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Counter-clockwise faces are the model's back faces.
    glCullFace(GL_FRONT);
    glAlphaFunc(GL_GREATER, 0.1f);
    glEnable(GL_ALPHA_TEST);
}

void ResizeGL(int width, int height)
{
    if (height == 0)
        height = 1;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(60.0, static_cast<double>(width) / static_cast<double>(height), 0.5, 3000.0);
    glViewport(0, 0, width, height);
}
