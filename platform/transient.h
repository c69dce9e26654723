// Telling the window manager again that a shown window is transient for
// another (stays above it, not above other programs).
#pragma once

class QWidget;

// X11 window managers read WM_TRANSIENT_FOR when they map a window and again
// when the property changes. A window shown before its parent was mapped was
// met with a name the manager did not know yet, so it was not kept above the
// parent; writing the property again once the parent is mapped mends that.
// Does nothing (and returns false) for a hidden window, one without a
// transient parent, or on any platform but X11: under Wayland the parent is
// given before the window is first shown instead.
bool RenewTransientFor(QWidget* window);

// How many times this process has written the X11 property.
int TransientForWrites();
