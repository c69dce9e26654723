/*
 * Converts between ViewerSettings and INI values without any window. Reading starts from the
 * defaults and lets stored keys replace them; writing builds a new INI from the settings, then
 * offers it the old one's values.
 */
#include "viewer/shell/settingsfile.h"

namespace {

// Matches kDefaultPlaces by index: entry 1 is SkinForm, placed at 0, 300 and sized 270 by 145.
// Reordering one table means reordering the other.
constexpr const char* kSections[kToolWindowCount] = {"FrameForm", "SkinForm", "Messageform"};
constexpr WindowPlace kDefaultPlaces[kToolWindowCount] = {
    {0, 100, 170, 270, false},
    {0, 300, 270, 145, false},
    {0, 0, 260, 100, false},
};

} // namespace

const char* ToolWindowSection(size_t index) { return index < kToolWindowCount ? kSections[index] : ""; }

ViewerSettings DefaultViewerSettings()
{
    ViewerSettings s;
    for (size_t k = 0; k < kToolWindowCount; ++k)
        s.places[k] = kDefaultPlaces[k];
    return s;
}

ViewerSettings ReadViewerSettings(const IniFile& ini)
{
    ViewerSettings s = DefaultViewerSettings();
    s.qorPath = ini.ReadString("Misc", "QorPath", kDefaultQorPath);
    for (size_t k = 0; k < kToolWindowCount; ++k) {
        WindowPlace& p = s.places[k];
        const char* section = kSections[k];
        p.left = ini.ReadInteger(section, "Left", p.left);
        p.top = ini.ReadInteger(section, "Top", p.top);
        p.width = ini.ReadInteger(section, "width", p.width);
        p.height = ini.ReadInteger(section, "height", p.height);
        // The fallback is a fixed false, not the flag from the default place.
        p.visible = ini.ReadBool(section, "Visible", false);
    }
    return s;
}

IniFile ViewerSettingsIni(const ViewerSettings& settings, const IniFile& old)
{
    IniFile ini;
    ini.WriteString("Misc", "QorPath", settings.qorPath);
    for (size_t k = 0; k < kToolWindowCount; ++k) {
        const WindowPlace& p = settings.places[k];
        const char* section = kSections[k];
        ini.WriteInteger(section, "Left", p.left);
        ini.WriteInteger(section, "Top", p.top);
        ini.WriteInteger(section, "width", p.width);
        ini.WriteInteger(section, "height", p.height);
        ini.WriteBool(section, "Visible", p.visible);
    }
    // Comes after the viewer's own keys, so their new values are already set when the old ones are
    // offered.
    ini.AddMissingValues(old.Values());
    return ini;
}
