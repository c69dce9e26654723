// `meshscope --export OUT [--frame N|NAME] [--data DIR] MODEL`: the model
// export without a window, a display or OpenGL.
#pragma once

#include "meshscope/shell/commandline.h"

// Runs the export that `options` ask for (their usage has been checked);
// messages and warnings go to standard error. Returns the exit status:
// 0 done, 1 failed (nothing is left behind).
int RunExportCommand(const ViewerOptions& options);
