#include "meshscope/view/viewu.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QPointer>
#include <QStatusBar>
#include <QVBoxLayout>
#include <cmath>
#include <exception>

#include "mvm/models.h"
#include "meshscope/model/playback.h"
#include "meshscope/model/viewerstate.h"
#include "meshscope/view/scene.h"

int32_t LastMouseX = 0;
int32_t LastMouseY = 0;

bool CameraMouseMove(int32_t x, int32_t y, bool leftButtonDown, bool rightButtonDown)
{
    // The last position follows every move, held button or not, so a drag
    // never jumps at its start.
    const int32_t dx = x - LastMouseX;
    const int32_t dy = y - LastMouseY;
    LastMouseX = x;
    LastMouseY = y;

    bool changed = false;
    if (leftButtonDown && !rightButtonDown) {
        // Rotate: one degree per pixel; dragging down raises the eye. Each
        // wrap is tried once, so a single large jump can leave an angle
        // outside 0..360 until later moves bring it back.
        Angle1 = static_cast<float>(static_cast<double>(Angle1) + dx);
        Angle2 = static_cast<float>(static_cast<double>(Angle2) + dy);
        if (Angle2 > 360)
            Angle2 -= 360;
        if (Angle1 > 360)
            Angle1 -= 360;
        if (Angle2 < 0)
            Angle2 += 360;
        if (Angle1 < 0)
            Angle1 += 360;
        changed = true;
    } else if (rightButtonDown && !leftButtonDown) {
        // Zoom: dragging right moves the eye away; no bounds, a negative
        // distance looks from the opposite side.
        Zoom = static_cast<float>(static_cast<double>(Zoom) + dx * 0.5);
        changed = true;
    }
    if (leftButtonDown && rightButtonDown) {
        // Lift: horizontal motion only.
        ViewHeight = static_cast<float>(static_cast<double>(ViewHeight) + dx);
        changed = true;
    }
    return changed;
}

void CameraKeyDown(ViewKey key)
{
    switch (key) {
    case ViewKey::Return:
        // Under "All frames" no wrap here (the paint wraps past the last
        // frame); the count wraps around like a 32-bit register instead of
        // overflowing. A chosen sequence wraps to its first frame.
        CurrentFrame = NextFrame(CurrentFrame, Model.numFrames);
        break;
    case ViewKey::Backspace:
        CurrentFrame = PreviousFrame(CurrentFrame, Model.numFrames);
        break;
    case ViewKey::Home:
        CurrentFrame = FirstFrame(CurrentFrame, Model.numFrames);
        break;
    case ViewKey::End:
        CurrentFrame = LastFrame(CurrentFrame, Model.numFrames);
        break;
    case ViewKey::Up:
        ViewHeight = static_cast<float>(static_cast<double>(ViewHeight) + 1.0);
        break;
    case ViewKey::Down:
        ViewHeight = static_cast<float>(static_cast<double>(ViewHeight) - 1.0);
        break;
    case ViewKey::Other:
        break;
    }
}

// ---------------------------------------------------------------------------

TViewGLWidget::TViewGLWidget(TViewForm* form) : QOpenGLWidget(form), form_(form)
{
    setObjectName(QStringLiteral("GLView"));
    setAccessibleName(QStringLiteral("3D View"));
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setUpdateBehavior(QOpenGLWidget::PartialUpdate);
}

QSize TViewGLWidget::DeviceSize() const
{
    const qreal ratio = devicePixelRatioF();
    return QSize(static_cast<int>(std::lround(width() * ratio)), static_cast<int>(std::lround(height() * ratio)));
}

void TViewGLWidget::initializeGL()
{
    kept_ = {};
    const QSize size = DeviceSize();
    InitGL(size.width(), size.height());
}

void TViewGLWidget::resizeGL(int, int)
{
    kept_ = {};
    const QSize size = DeviceSize();
    ResizeGL(size.width(), size.height());
}

void TViewGLWidget::paintGL()
{
    // Nothing may escape a paint into the event loop.
    try {
        const StatusTexts status = PaintScene(form_->BlendSource ? form_->BlendSource() : FrameBlend{}, &kept_);
        for (size_t i = 0; i < status.panels.size(); ++i)
            form_->Panels[i]->setText(QString::fromStdString(status.panels[i]));
    } catch (...) {
        kept_ = {};
    }
}

void TViewGLWidget::mousePressEvent(QMouseEvent* event) { form_->FormMouseDown(event->button()); }

void TViewGLWidget::mouseReleaseEvent(QMouseEvent* event) { form_->FormMouseUp(event->button()); }

void TViewGLWidget::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    form_->FormMouseMove(at.x(), at.y());
}

void TViewGLWidget::keyPressEvent(QKeyEvent* event) { form_->FormKeyDown(event->key()); }

// Tab is one of the view's keys like any other, not a focus move.
bool TViewGLWidget::focusNextPrevChild(bool) { return false; }

// ---------------------------------------------------------------------------

TViewForm::TViewForm(QWidget* parent) : QMdiSubWindow(parent)
{
    setObjectName(QStringLiteral("TViewForm"));
    // Frameless: a framed child maximized in the document area would add its
    // caption to the main window's title.
    setWindowFlags(Qt::FramelessWindowHint);
    setWindowTitle(QStringLiteral("3D View"));

    auto* client = new QWidget;
    client->setObjectName(QStringLiteral("ViewClient"));
    auto* layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    GLView = new TViewGLWidget(this);
    layout->addWidget(GLView, 1);

    StatusBar1 = new QStatusBar(client);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    const int widths[4] = {100, 100, 100, 50};
    const char* texts[4] = {"Frame:", "Zoom:", "Angle1:", "Angle2"};
    for (int i = 0; i < 4; ++i) {
        auto* panel = new QLabel(QString::fromLatin1(texts[i]), StatusBar1);
        panel->setObjectName(QStringLiteral("Panel%1").arg(i));
        // As in a classic status bar, the last panel runs on to the right edge.
        if (i < 3) {
            panel->setFixedWidth(widths[i]);
            StatusBar1->addWidget(panel);
        } else {
            panel->setMinimumWidth(widths[i]);
            StatusBar1->addWidget(panel, 1);
        }
        Panels[static_cast<size_t>(i)] = panel;
    }
    layout->addWidget(StatusBar1);

    setWidget(client);
    setFocusProxy(GLView);
    resize(696, 480);
}

void TViewForm::FormMouseDown(Qt::MouseButton button)
{
    if (button == Qt::RightButton)
        RightButtonDown = true;
    else if (button == Qt::LeftButton)
        LeftButtonDown = true;
}

void TViewForm::FormMouseUp(Qt::MouseButton button)
{
    if (button == Qt::RightButton)
        RightButtonDown = false;
    else if (button == Qt::LeftButton)
        LeftButtonDown = false;
}

void TViewForm::FormMouseMove(int x, int y)
{
    if (CameraMouseMove(x, y, LeftButtonDown, RightButtonDown))
        Invalidate();
}

void TViewForm::FormKeyDown(int qtKey)
{
    ViewKey key = ViewKey::Other;
    if (qtKey == Qt::Key_Return || qtKey == Qt::Key_Enter)
        key = ViewKey::Return;
    else if (qtKey == Qt::Key_Up)
        key = ViewKey::Up;
    else if (qtKey == Qt::Key_Down)
        key = ViewKey::Down;
    else if (qtKey == Qt::Key_Backspace)
        key = ViewKey::Backspace;
    else if (qtKey == Qt::Key_Home)
        key = ViewKey::Home;
    else if (qtKey == Qt::Key_End)
        key = ViewKey::End;
    else if (qtKey == Qt::Key_Space && OnAnimateKey)
        OnAnimateKey();
    // "+" shares its key with "=" on most layouts.
    else if ((qtKey == Qt::Key_Plus || qtKey == Qt::Key_Equal) && OnSpeedKey)
        OnSpeedKey(+1);
    else if (qtKey == Qt::Key_Minus && OnSpeedKey)
        OnSpeedKey(-1);
    else if (qtKey == Qt::Key_F && OnFitKey)
        OnFitKey();
    else if (qtKey == Qt::Key_F5 && OnReloadKey)
        OnReloadKey();
    CameraKeyDown(key);
    Invalidate();
}

void TViewForm::Invalidate() { GLView->update(); }

void TViewForm::closeEvent(QCloseEvent* event)
{
    event->ignore();
    showMinimized();
}

// ---------------------------------------------------------------------------

namespace {
QPointer<TViewForm>& ProgramView()
{
    static QPointer<TViewForm> view;
    return view;
}
} // namespace

void ViewGLScope::SetView(TViewForm* view) { ProgramView() = view; }

ViewGLScope::ViewGLScope()
{
    TViewForm* view = ProgramView();
    if (!view || !view->GLView)
        return;
    QOpenGLContext* context = view->GLView->context();
    if (!context || QOpenGLContext::currentContext() == context)
        return;
    view->GLView->makeCurrent();
    widget_ = view->GLView;
}

ViewGLScope::~ViewGLScope()
{
    if (widget_)
        widget_->doneCurrent();
}
