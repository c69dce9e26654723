// The values of the settings file qormdl.ini, apart from any window: what
// the viewer reads at start-up and writes when its main window closes. The
// file's sections, keys, defaults and order are fixed; other programs' keys
// in it are kept.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/inifile.h"

inline constexpr const char* kDefaultQorPath = "c:\\Program Files\\Qorvane\\data";

// A tool window's outer bounds (frame included) and whether it is shown.
struct WindowPlace {
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool visible = false;
};

// The tool windows in the order the file holds them.
enum ToolWindowIndex : size_t { kFrameFormPlace, kSkinFormPlace, kMessageFormPlace, kToolWindowCount };

struct ViewerSettings {
    std::string qorPath = kDefaultQorPath;
    std::array<WindowPlace, kToolWindowCount> places;
};

// "FrameForm", "SkinForm" or "Messageform".
const char* ToolWindowSection(size_t index);

// The defaults of a file that holds nothing.
ViewerSettings DefaultViewerSettings();
// Every value the file holds, the default for every other one.
ViewerSettings ReadViewerSettings(const IniFile& ini);
// The file to write: our keys first and in their order, then every other
// key that `old` held.
IniFile ViewerSettingsIni(const ViewerSettings& settings, const IniFile& old);
// The same with the old file's values as old.Values() gives them.
IniFile ViewerSettingsIni(const ViewerSettings& settings, const std::vector<IniFile::Value>& oldValues);

// Where the windows' places are unknown (a Wayland session), the stored
// positions are left for the next session that knows them: each tool
// window's Left and Top in `ini` become the text that `old` holds for them,
// byte for byte; a key that `old` lacks keeps the value `ini` has.
void KeepStoredPositions(IniFile& ini, const IniFile& old);
