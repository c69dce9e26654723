// What meshscope does with its command line: print help or the version,
// draw a picture without a window, or start the viewer's window with the
// choices given.
#pragma once

#include "meshscope/shell/commandline.h"

class TMainForm;

// The whole program: parses the command line and runs what it asks for.
// Returns the exit status.
int MeshscopeMain(int argc, char** argv);

// --render: draws the picture and writes it; messages go to standard error.
// Creates no QApplication and needs no display. Returns the exit status.
int RunRenderCommand(const ViewerOptions& options);

// Shows the main window maximized, or as --geometry asks.
void ShowMainWindow(TMainForm& mainForm, const std::optional<WindowGeometry>& geometry);

// The window choices, applied to a main window that has just been shown:
// --animate ticks Options > Animate, --watch View > Reload on change (for
// this run: the remembered choice stays); a model is opened once the event loop
// runs. (--data is applied before the window is created, --verbose when
// its message log exists.)
void ApplyWindowOptions(TMainForm& mainForm, const ViewerOptions& options);
