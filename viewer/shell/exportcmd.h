// `meshscope --export OUT [--frame N|NAME] [--data DIR] MODEL`: the model
// export without a window, a display or OpenGL.
#pragma once

#include <string>

struct ExportCommand {
    std::string output;
    std::string model;
    std::string frame;         // the OBJ frame: a number from 0 or a frame name
    bool frameGiven = false;
    std::string dataDir;       // empty: the data directory of the settings file
    bool verbose = false;      // the viewer's log lines go to standard error
};

// Runs the export; messages and warnings go to standard error. Returns the
// exit status: 0 done, 1 failed (nothing is left behind), 2 usage error.
int RunExportCommand(const ExportCommand& command);
