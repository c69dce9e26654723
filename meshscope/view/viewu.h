// "3D View": the viewer's one OpenGL window, a frameless maximized child of
// the main window's document area, with the camera's mouse and key input.
#pragma once

#include <QMdiSubWindow>
#include <QOpenGLWidget>
#include <array>
#include <cstdint>
#include <functional>

#include "meshscope/view/scene.h"

class QLabel;
class QStatusBar;
class QOpenGLContext;

// x and y of the last mouse move over the view (widget pixels).
extern int32_t LastMouseX;
extern int32_t LastMouseY;

// One mouse move over the view: remembers the position and turns, zooms or
// lifts the camera depending on the buttons held. True when the camera changed
// (the view then has to repaint).
bool CameraMouseMove(int32_t x, int32_t y, bool leftButtonDown, bool rightButtonDown);

// The view's keys: Return steps to the next frame, Backspace to the one
// before, Home and End to the first and last (in the sequence chosen in the
// frame list), Up/Down lift the model. Any other key changes nothing here
// (the caller repaints for every key).
enum class ViewKey { Return, Up, Down, Backspace, Home, End, Other };
void CameraKeyDown(ViewKey key);

class TViewForm;

// The drawing surface of the view. Its context is the one context of the
// program: every texture lives in it.
class TViewGLWidget : public QOpenGLWidget {
public:
    explicit TViewGLWidget(TViewForm* form);

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

public:
    // The drawing surface's size in device pixels.
    QSize DeviceSize() const;

private:
    TViewForm* form_;
    // The widget keeps its picture between paints, so a paint at an
    // unchanged camera redraws only what changed.
    KeptPicture kept_;
};

class TViewForm : public QMdiSubWindow {
public:
    explicit TViewForm(QWidget* parent = nullptr);

    TViewGLWidget* GLView = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    std::array<QLabel*, 4> Panels{};

    bool RightButtonDown = false;
    bool LeftButtonDown = false;

    void FormMouseDown(Qt::MouseButton button);
    void FormMouseUp(Qt::MouseButton button);
    void FormMouseMove(int x, int y);
    void FormKeyDown(int qtKey);
    // Invalidates the view; the picture is drawn at the next paint.
    void Invalidate();

    // Set by the main window: the keys that belong to its commands (Space:
    // Animate on or off; + and -: playback speed, `step` +1 or -1), and what
    // each paint draws between frames during smooth playback.
    std::function<void()> OnAnimateKey;
    std::function<void(int step)> OnSpeedKey;
    // F, when the menu's shortcut has not taken it (the main window not active).
    std::function<void()> OnFitKey;
    // F5 likewise: File > Reload.
    std::function<void()> OnReloadKey;
    std::function<FrameBlend()> BlendSource;

protected:
    // The view is never closed by the user: a close request minimizes it.
    void closeEvent(QCloseEvent* event) override;
};

// Makes the view's context current for GL work outside a paint (texture
// loading and deletion from menus and buttons) and releases it afterwards.
// Inside a paint, where the context is already current, it does nothing.
// Before the view has its context (the window not yet shown) GL calls in the
// scope have no effect, as with no context at all.
class ViewGLScope {
public:
    // The program's view, set by the main window that owns it.
    static void SetView(TViewForm* view);

    ViewGLScope();
    ~ViewGLScope();
    ViewGLScope(const ViewGLScope&) = delete;
    ViewGLScope& operator=(const ViewGLScope&) = delete;

private:
    TViewGLWidget* widget_ = nullptr;
};
