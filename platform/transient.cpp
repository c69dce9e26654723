/*
 * Writes a visible window's WM_TRANSIENT_FOR property over Qt's own X connection, naming its
 * transient parent, and counts the writes.
 */
#include "platform/transient.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <xcb/xcb.h>
#include <xcb/xproto.h>

#include "platform/windowsystem.h"

namespace {
int transientForWrites = 0;
}

bool RenewTransientFor(QWidget* window)
{
    if (!OnX11() || !window || !window->isVisible() || !window->windowHandle())
        return false;
    const QWindow* parent = window->windowHandle()->transientParent();
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    // The parent must already have a platform window, because winId() would otherwise create one.
    if (!parent || !parent->handle() || !x11 || !x11->connection())
        return false;
    xcb_connection_t* connection = x11->connection();
    const auto child = static_cast<xcb_window_t>(window->windowHandle()->winId());
    const auto transientFor = static_cast<xcb_window_t>(parent->winId());
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, child, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1,
                        &transientFor);
    // xcb buffers requests, so the flush sends this one now; the count says it was sent, not that
    // the server accepted it.
    xcb_flush(connection);
    ++transientForWrites;
    return true;
}

int TransientForWrites() { return transientForWrites; }
