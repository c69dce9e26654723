// The window system the programs' windows are on, for the few things that
// differ between an X11 session and a Wayland one.
#pragma once

class QWidget;

// Qt's "xcb" platform: only there may X11 calls be made.
bool OnX11();

// False under Wayland, where a client cannot move its windows nor learn
// where the compositor put them: the places that a settings file keeps are
// then neither applied nor gathered.
bool WindowsHavePlaces();

// Under Wayland a window's first frames may reach the screen before the
// compositor's first configure has sized it (maximized, for example), and
// the new size is then not painted until some input asks for a repaint.
// Repaints `window` and everything in it after each resize. Does nothing on
// other platforms.
void RepaintAfterResizes(QWidget* window);
