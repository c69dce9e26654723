#include "platform/transient.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <xcb/xcb.h>
#include <xcb/xproto.h>

void RenewTransientFor(QWidget* window)
{
    if (!window || !window->isVisible() || !window->windowHandle())
        return;
    const QWindow* parent = window->windowHandle()->transientParent();
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!parent || !parent->handle() || !x11 || !x11->connection())
        return;
    xcb_connection_t* connection = x11->connection();
    const auto child = static_cast<xcb_window_t>(window->windowHandle()->winId());
    const auto transientFor = static_cast<xcb_window_t>(parent->winId());
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, child, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1,
                        &transientFor);
    xcb_flush(connection);
}
