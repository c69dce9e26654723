// The demo's own settings file: the data directory, and the tool windows in
// a column beside the main window that `make run` opens with
// --geometry kDemoMainGeometry on a 1280 x 1024 screen, each wide enough for
// its title and its lines, none covering another or the view.
#include <filesystem>

#include "platform/inifile.h"
#include "tools/demo.h"
#include "meshscope/shell/settingsfile.h"

void WriteDemoSettings(const std::string& configDir, const std::string& dataDir)
{
    ViewerSettings settings = DefaultViewerSettings();
    settings.qorPath = dataDir;
    // Outer bounds, frames included: x from the main window's right edge
    // (858 + its two 1-pixel borders) to the screen's, top to bottom.
    settings.places[kFrameFormPlace] = {860, 0, 420, 330, true};
    settings.places[kSkinFormPlace] = {860, 330, 420, 180, true};
    settings.places[kMessageFormPlace] = {860, 510, 420, 514, true};

    const std::string folder = configDir + "/meshscope";
    std::filesystem::create_directories(folder);
    IniFile ini = ViewerSettingsIni(settings, IniFile());
    ini.SetPath(folder + "/qormdl.ini");
    ini.Save();
}
