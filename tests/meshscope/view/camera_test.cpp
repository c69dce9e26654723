// Mouse drags and keys over the 3D view, as camera arithmetic.
#include <gtest/gtest.h>

#include "mvm/models.h"
#include "meshscope/model/viewerstate.h"
#include "meshscope/view/viewu.h"

namespace {

// The defaults match the usual start of a case, so an empty initialiser gives angles 0, zoom 30
// and no lift.
struct Camera {
    float angle1 = 0, angle2 = 0, zoom = 30, viewHeight = 0;
};

// Copies the four values into the globals that the camera functions change; the last mouse
// position and CurrentFrame stay as they were, so a test sets those itself.
void SetCameraState(const Camera& c)
{
    Angle1 = c.angle1;
    Angle2 = c.angle2;
    Zoom = c.zoom;
    ViewHeight = c.viewHeight;
}

struct DragCase {
    const char* name;
    Camera before;
    bool left, right;
    // Offsets from the last mouse position, not the coordinates passed in the event.
    int dx, dy;
    Camera after;
    bool repaint;
};

TEST(CameraMouseMove, OneMoveEventChangesTheCameraByTheButtonsHeld)
{
    // An angle is corrected by 360 at most once per event, and only when above 360 or below 0: 800
    // becomes 440, and 2 - 5 = -3 becomes 357. Zoom has no lower limit: 30 - 100 / 2 = -20.
    const DragCase cases[] = {
        {"left drag 400 right wraps once to 40", {0, 0, 30, 0}, true, false, 400, 0, {40, 0, 30, 0}, true},
        {"left drag 800 right wraps once only, to 440", {0, 0, 30, 0}, true, false, 800, 0, {440, 0, 30, 0}, true},
        {"left drag 1 left from 0 gives 359", {0, 0, 30, 0}, true, false, -1, 0, {359, 0, 30, 0}, true},
        {"exactly 360 stays 360", {350, 0, 30, 0}, true, false, 10, 0, {360, 0, 30, 0}, true},
        {"dragging down raises the eye", {0, 10, 30, 0}, true, false, 0, 5, {0, 15, 30, 0}, true},
        {"elevation wraps below 0", {0, 2, 30, 0}, true, false, 0, -5, {0, 357, 30, 0}, true},
        {"right drag right zooms out by half a unit per pixel", {0, 0, 30, 0}, false, true, 4, 9, {0, 0, 32, 0}, true},
        {"right drag far left makes zoom negative", {0, 0, 30, 0}, false, true, -100, 0, {0, 0, -20, 0}, true},
        {"both buttons: horizontal motion lifts only", {10, 20, 30, 0}, true, true, 7, 0, {10, 20, 30, 7}, true},
        {"both buttons: vertical motion changes nothing", {10, 20, 30, 0}, true, true, 0, 50, {10, 20, 30, 0}, true},
        {"no button: nothing changes, no repaint", {10, 20, 30, 0}, false, false, 99, 99, {10, 20, 30, 0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetCameraState(c.before);
        // Each call moves the remembered position, so it is put back for every row; otherwise dx
        // and dy would be measured from the previous row's end.
        LastMouseX = 100;
        LastMouseY = 100;
        const bool repaint = CameraMouseMove(100 + c.dx, 100 + c.dy, c.left, c.right);
        EXPECT_EQ(repaint, c.repaint);
        EXPECT_FLOAT_EQ(Angle1, c.after.angle1);
        EXPECT_FLOAT_EQ(Angle2, c.after.angle2);
        EXPECT_FLOAT_EQ(Zoom, c.after.zoom);
        EXPECT_FLOAT_EQ(ViewHeight, c.after.viewHeight);
        // The position is remembered even when no button is held and nothing is repainted.
        EXPECT_EQ(LastMouseX, 100 + c.dx);
        EXPECT_EQ(LastMouseY, 100 + c.dy);
    }
}

TEST(CameraMouseMove, APlainMoveBeforeADragKeepsTheDragFromJumping)
{
    SetCameraState({});
    LastMouseX = 0;
    LastMouseY = 0;
    CameraMouseMove(500, 300, false, false);  // pointer arrives, no button
    CameraMouseMove(503, 300, true, false);   // drag starts
    // Only 503 - 500 counts; measured from 0, the drag would have turned the camera by 503 - 360 =
    // 143.
    EXPECT_FLOAT_EQ(Angle1, 3);
}

TEST(CameraKeyDown, ReturnStepsTheFrameAndArrowsLiftTheModel)
{
    SetCameraState({});
    CurrentFrame = 4;
    CameraKeyDown(ViewKey::Return);
    EXPECT_EQ(CurrentFrame, 5);  // no wrap here: the paint wraps
    CameraKeyDown(ViewKey::Up);
    CameraKeyDown(ViewKey::Up);
    CameraKeyDown(ViewKey::Down);
    EXPECT_FLOAT_EQ(ViewHeight, 1);
    CameraKeyDown(ViewKey::Other);
    EXPECT_EQ(CurrentFrame, 5);
    EXPECT_FLOAT_EQ(ViewHeight, 1);

    CurrentFrame = INT32_MAX;  // counts on without overflowing
    CameraKeyDown(ViewKey::Return);
    EXPECT_EQ(CurrentFrame, INT32_MIN);
    // The frame is a global that SetCameraState leaves alone, so later tests would inherit
    // INT32_MIN.
    CurrentFrame = 0;
}

} // namespace
