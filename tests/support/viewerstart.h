// The viewer as a test starts it: the settings file and the shared state.
#pragma once

#include <string>

#include "meshscope/model/viewerstate.h"
#include "meshscope/shell/settings.h"
#include "tests/support/testsupport.h"

// A settings file that names the data directory, so that start-up is not a first run.
inline void WriteViewerSettingsFor(const std::string& dataDir)
{
    WriteText(SettingsFilePath(), "[Misc]\nQorPath=" + dataDir + "\n");
}

// The shared viewer state as a program start leaves it: the camera where it
// starts, the first frame and skin, the view centred on the model's origin.
inline void ResetViewerState()
{
    Angle1 = Angle2 = ViewHeight = 0;
    Zoom = 30;
    ViewCentre = {};
    CurrentFrame = 0;
    CurrentSkin = 0;
}
