// The viewer's shared state, all on the user-interface thread: the model on
// show, the frame on show, the chosen skin and the camera.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "mvm/models.h"

extern TModel Model;
// The frame on show; the scene painting wraps it to 0.
extern int32_t CurrentFrame;
extern int32_t CurrentSkin;
extern float Angle1;
extern float Angle2;
extern float Zoom;
extern float ViewHeight;
// The point of the model (GL axes, model units) that the camera centres on;
// (0, 0, 0), the model's own origin, until "Fit model" moves it. The camera
// presets put it back.
extern std::array<float, 3> ViewCentre;

// The inspection aids of View > Show, drawn over the model by the scene
// painting; all off unless the user turns them on.
struct InspectionAids {
    bool wireframe = false;  // the edges of the drawn triangles
    bool normals = false;    // each vertex's normal as a short line
    bool box = false;        // the frame's box, from its scale and translate
    bool axes = false;       // the origin and the x, y, z axes
    bool grid = false;       // a floor grid under the model

    bool Any() const { return wireframe || normals || box || axes || grid; }
    bool operator==(const InspectionAids&) const = default;
};
extern InspectionAids ShownAids;

// Asks the 3D view to repaint (invalidates it); nothing draws directly.
// The view window installs the hook; without one the request does nothing.
void RequestViewRepaint();
void SetViewRepaintHook(std::function<void()> hook);

// Runs texture work (loading, deleting) with the view's rendering context
// current. The view installs the hook; without one the work runs in
// whatever context is current (a test's own, or none).
void InViewContext(const std::function<void()>& work);
void SetViewContextHook(std::function<void(const std::function<void()>& work)> hook);
