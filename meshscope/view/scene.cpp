#include "meshscope/view/scene.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "meshscope/model/framedraw.h"
#include "meshscope/view/aids.h"
#include "mvm/models.h"
#include "meshscope/model/viewerstate.h"
#include "meshscope/view/skybox.h"

PaintMethod ScenePaintMethod = PaintMethod::Fast;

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
    ViewCentre = {};
}

namespace {

void LookAtOrigin(float distance)
{
    const EyePosition eye = CameraEye(distance);
    gluLookAt(eye.x, eye.y, eye.z, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0);
}

} // namespace

StatusTexts PaintScene() { return PaintScene(FrameBlend{}); }

namespace {

// The window rectangle around a box of the model under the current
// transform; the whole viewport when part of it lies behind the eye.
ScreenRect WindowRectOf(const FrameBounds& bounds)
{
    const ViewTransform camera = CurrentViewTransform();
    const auto& v = camera.viewport;
    ScreenRect all{v[0], v[1], v[0] + v[2], v[1] + v[3]};
    if (bounds.empty)
        return {};
    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    for (int corner = 0; corner < 8; ++corner) {
        double p[3];
        for (int k = 0; k < 3; ++k)
            p[k] = corner >> k & 1 ? bounds.max[k] : bounds.min[k];
        double c[4];
        for (size_t row = 0; row < 4; ++row)
            c[row] = camera.mvp[row] * p[0] + camera.mvp[4 + row] * p[1] + camera.mvp[8 + row] * p[2] +
                     camera.mvp[12 + row];
        if (!(c[3] > 1e-6) || c[2] < -c[3])
            return all;
        const double x = v[0] + (c[0] / c[3] + 1) * 0.5 * v[2], y = v[1] + (c[1] / c[3] + 1) * 0.5 * v[3];
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    if (!std::isfinite(minX) || !std::isfinite(maxX) || !std::isfinite(minY) || !std::isfinite(maxY))
        return all;
    auto clampTo = [](double value, int lo, int hi) {
        return static_cast<int>(std::clamp(value, static_cast<double>(lo), static_cast<double>(hi)));
    };
    return {clampTo(std::floor(minX) - 2, all.x0, all.x1), clampTo(std::floor(minY) - 2, all.y0, all.y1),
            clampTo(std::ceil(maxX) + 3, all.x0, all.x1), clampTo(std::ceil(maxY) + 3, all.y0, all.y1)};
}

} // namespace

StatusTexts PaintScene(const FrameBlend& blend, KeptPicture* kept)
{
    const bool fast = ScenePaintMethod == PaintMethod::Fast;
    ViewTransform skyCamera;
    if (SkyEnabled) {
        // The sky covers the whole picture, so only depth is cleared; its
        // camera only turns, and depth is cleared again so the model always
        // lies in front of it.
        glClear(GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        LookAtOrigin(1.0f);
        if (fast) {
            // While the surface still holds the last paint of this sky at
            // this camera, only where the model was is no longer sky.
            skyCamera = CurrentViewTransform();
            const bool same = kept && kept->valid && kept->sky && kept->skyGeneration == SkyGeneration &&
                              kept->camera == skyCamera;
            DrawSkyFast(same ? &kept->model : nullptr);
        } else {
            DrawSky();
        }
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
    if (ViewCentre != std::array<float, 3>{})
        glTranslatef(-ViewCentre[0], -ViewCentre[1], -ViewCentre[2]);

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
    FrameBounds drawn;
    if (Model.HasModel()) {
        // A skin index outside the slot table binds no texture rather than
        // reading past the table.
        const bool inRange = CurrentSkin >= 0 && CurrentSkin < kSkinSlots;
        glBindTexture(GL_TEXTURE_2D, inRange ? Model.skinTextures[static_cast<size_t>(CurrentSkin)] : 0u);
        const bool blended = blend.t > 0.0f && blend.next >= 0 && blend.next < Model.numFrames;
        {
            const WireframeFaceOffset offset(ShownAids.wireframe);
            if (blended)
                drawn = DrawModelFrameBetween(Model, CurrentFrame, blend.next, std::min(blend.t, 1.0f), CurrentSkin);
            else if (fast)
                drawn = DrawModelFrameCached(Model, CurrentFrame, CurrentSkin);
            else
                DrawModelFrame(Model, CurrentFrame, CurrentSkin);
        }
        if (ShownAids.Any()) {
            // The eye in the model's coordinates: the transform above undone.
            const EyePosition toEye = CameraEye(1.0f), eye = CameraEye(Zoom);
            AidCamera camera;
            camera.toEye = {toEye.x, toEye.y, toEye.z};
            camera.eye = {eye.x / 0.3f + ViewCentre[0], (eye.y - ViewHeight) / 0.3f + ViewCentre[1],
                          eye.z / 0.3f + ViewCentre[2]};
            drawn = Union(drawn, DrawInspectionAids(ShownAids, Model, CurrentFrame, blended ? blend.next : -1,
                                                    blended ? blend.t : 0.0f, camera));
        }
    }
    if (kept) {
        kept->valid = fast;
        kept->sky = SkyEnabled;
        kept->skyGeneration = SkyGeneration;
        kept->camera = skyCamera;
        kept->model = fast && SkyEnabled ? WindowRectOf(drawn) : ScreenRect{};
    }
    glFlush();
    return status;
}

bool FitPoints(std::span<const float> xyz, double aspect, FitCamera& out)
{
    const size_t count = xyz.size() / 3;
    if (count == 0)
        return false;
    constexpr double kScale = 0.3;                    // the scene draws the model at this size
    constexpr double kFill = 0.8;                     // of the view's height
    constexpr double kHalfFov = std::numbers::pi / 6;  // half of the 60 degrees of the projection
    if (!(aspect > 0) || !std::isfinite(aspect))
        aspect = 1;

    // The camera's axes: towards the eye, to the right, and up on the screen.
    const EyePosition e = CameraEye(1.0f);
    const std::array<double, 3> toEye = {e.x, e.y, e.z};
    std::array<double, 3> right = {e.z, 0, -e.x};  // (-toEye) x (0, 1, 0)
    double length = std::hypot(right[0], right[2]);
    if (length < 1e-9) {
        // Straight up or down, where the view's own up is undefined.
        right = {1, 0, 0};
        length = 1;
    }
    right[0] /= length;
    right[2] /= length;
    const std::array<double, 3> up = {right[1] * -toEye[2] - right[2] * -toEye[1],
                                      right[2] * -toEye[0] - right[0] * -toEye[2],
                                      right[0] * -toEye[1] - right[1] * -toEye[0]};
    auto dot = [](const float* p, const std::array<double, 3>& axis) {
        return double(p[0]) * axis[0] + double(p[1]) * axis[1] + double(p[2]) * axis[2];
    };

    // The middle of the points as the camera sees them: halfway between
    // their extremes along each of its axes.
    double low[3] = {1e300, 1e300, 1e300}, high[3] = {-1e300, -1e300, -1e300};
    for (size_t i = 0; i < count; ++i) {
        const float* p = xyz.data() + 3 * i;
        const double along[3] = {dot(p, toEye), dot(p, right), dot(p, up)};
        for (int k = 0; k < 3; ++k) {
            low[k] = std::min(low[k], along[k]);
            high[k] = std::max(high[k], along[k]);
        }
    }
    double middle[3];
    for (int k = 0; k < 3; ++k)
        middle[k] = (low[k] + high[k]) / 2;

    // The distance at which no point lies further out than 80 % of the
    // half-height (or of the half-width) from the middle of the picture.
    const double tanHalf = std::tan(kHalfFov);
    double distance = 0;
    double nearest = -1e300;
    for (size_t i = 0; i < count; ++i) {
        const float* p = xyz.data() + 3 * i;
        const double along = (dot(p, toEye) - middle[0]) * kScale;
        const double across = (dot(p, right) - middle[1]) * kScale;
        const double height = (dot(p, up) - middle[2]) * kScale;
        distance = std::max({distance, along + std::fabs(height) / (kFill * tanHalf),
                             along + std::fabs(across) / (kFill * tanHalf * aspect)});
        nearest = std::max(nearest, along);
    }
    // Never closer than a unit in front of the nearest point: the near plane
    // lies at half a unit.
    distance = std::max(distance, nearest + 1.0);
    if (!std::isfinite(distance))
        return false;
    std::array<float, 3> centre;
    for (size_t k = 0; k < 3; ++k) {
        centre[k] = static_cast<float>(toEye[k] * middle[0] + right[k] * middle[1] + up[k] * middle[2]);
        if (!std::isfinite(centre[k]))
            return false;
    }
    // A short number in the status bar: up to the next half unit (a
    // sixteenth close up), which the float holds exactly.
    const double step = distance >= 5 ? 0.5 : 0.0625;
    out.zoom = static_cast<float>(std::ceil(distance / step) * step);
    out.centre = centre;
    return true;
}

bool FitModelToView(double aspect)
{
    FrameArrays arrays;
    int32_t frame = CurrentFrame >= Model.numFrames ? 0 : CurrentFrame;
    DecodeFrameArrays(Model, frame, arrays);
    FitCamera camera;
    if (!FitPoints(arrays.positions, aspect, camera))
        return false;
    Zoom = camera.zoom;
    ViewCentre = camera.centre;
    ViewHeight = 0;
    return true;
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
