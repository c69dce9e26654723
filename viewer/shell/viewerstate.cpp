/*
 * Holds the model on show, the current skin and the camera values as shared globals, and forwards
 * repaint requests to one hook, if set.
 */
#include "viewer/shell/viewerstate.h"

TModel Model;
int32_t CurrentSkin = 0;
float Angle1 = 0;
float Angle2 = 0;
float Zoom = 30.0f;
float ViewHeight = 0;
std::array<float, 3> ViewCentre{};

namespace {
std::function<void()>& RepaintHook()
{
    static std::function<void()> hook;
    return hook;
}
} // namespace

void SetViewRepaintHook(std::function<void()> hook) { RepaintHook() = std::move(hook); }

void RequestViewRepaint()
{
    if (RepaintHook())
        RepaintHook()();
}
