/*
 * Holds the viewer's shared model, frame, skin and camera values, and two replaceable hooks
 * through which other code reaches the view without depending on its window.
 */
#include "meshscope/model/viewerstate.h"

#include "platform/seam.h"

TModel Model;
int32_t CurrentFrame = 0;
int32_t CurrentSkin = 0;
float Angle1 = 0;
float Angle2 = 0;
float Zoom = 30.0f;
float ViewHeight = 0;
std::array<float, 3> ViewCentre{};
InspectionAids ShownAids;

namespace {
Seam<void()> repaintHook;
Seam<void(const std::function<void()>& work)> contextHook;
} // namespace

void SetViewRepaintHook(std::function<void()> hook) { repaintHook.Set(std::move(hook)); }

void RequestViewRepaint() { repaintHook.RunIfInstalled(); }

void SetViewContextHook(std::function<void(const std::function<void()>& work)> hook) { contextHook.Set(std::move(hook)); }

void InViewContext(const std::function<void()>& work)
{
    // The lambda is the fallback for when no hook is installed.
    contextHook.Run([](const std::function<void()>& w) { w(); }, work);
}
