/*
 * Tells the window system by the name of Qt's platform plugin and, under Wayland alone, hangs an
 * event filter on a window that repaints it and its child widgets.
 */
#include "platform/windowsystem.h"

#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QTimer>
#include <QWidget>

bool OnX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

bool WindowsHavePlaces() { return !QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

namespace {

class ResizeRepainter : public QObject {
public:
    explicit ResizeRepainter(QWidget* window) : QObject(window), window_(window) {}

    bool eventFilter(QObject*, QEvent* event) override
    {
        // The timer has window_ as its context object, so Qt drops the call if the window is
        // destroyed first.
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
            // After the resize has been handled and laid out.
            QTimer::singleShot(0, window_, [w = window_] {
                w->update();
                for (QWidget* child : w->findChildren<QWidget*>())
                    child->update();
            });
        }
        // False lets the event go on to the window.
        return false;
    }

private:
    QWidget* window_;
};

} // namespace

void RepaintAfterResizes(QWidget* window)
{
    if (!window || !QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return;
    // The filter is the window's child and is deleted with it.
    window->installEventFilter(new ResizeRepainter(window));
}
