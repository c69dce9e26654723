/*
 * Turns INI values into a ViewerSettings and back, without writing to disk itself. Reading starts
 * from the defaults and replaces what the file holds; writing lays out a new INI and then merges
 * in the old file's values. KeepStoredPositions works on that finished INI, so it comes after
 * ViewerSettingsIni and before the save.
 */
#include "meshscope/shell/settingsfile.h"

namespace {

// Both tables are indexed by ToolWindowIndex, so a new window needs its entry at the same position
// in each.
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
        // Each place already holds its default, which serves as the fallback for a missing key.
        p.left = ini.ReadInteger(section, "Left", p.left);
        p.top = ini.ReadInteger(section, "Top", p.top);
        p.width = ini.ReadInteger(section, "width", p.width);
        p.height = ini.ReadInteger(section, "height", p.height);
        // The fallback here is a plain false, so a true in kDefaultPlaces would not carry through.
        p.visible = ini.ReadBool(section, "Visible", false);
    }
    return s;
}

IniFile ViewerSettingsIni(const ViewerSettings& settings, const IniFile& old)
{
    return ViewerSettingsIni(settings, old.Values());
}

IniFile ViewerSettingsIni(const ViewerSettings& settings, const std::vector<IniFile::Value>& oldValues)
{
    // The file that WriteString of each key in turn would make of an empty
    // INI, laid out at once.
    std::string text;
    text.reserve(400);
    // The empty QorPath only holds the key's place at the top; its value goes in through
    // WriteString after the parsing, so the path never passes through the INI parser.
    text += "[Misc]\nQorPath=\n";
    auto key = [&text](const char* name, int32_t value) {
        text += name;
        text += '=';
        text += std::to_string(value);
        text += '\n';
    };
    for (size_t k = 0; k < kToolWindowCount; ++k) {
        const WindowPlace& p = settings.places[k];
        text += "\n[";
        text += kSections[k];
        text += "]\n";
        key("Left", p.left);
        key("Top", p.top);
        key("width", p.width);
        key("height", p.height);
        key("Visible", p.visible ? 1 : 0);
    }
    IniFile ini = IniFile::FromText(text);
    ini.WriteString("Misc", "QorPath", settings.qorPath);  // as typed, spaces and all
    // Comes after our own keys are set, so that an old value cannot take the place of a new one.
    ini.AddMissingValues(oldValues);
    return ini;
}

void KeepStoredPositions(IniFile& ini, const IniFile& old)
{
    for (const char* section : kSections) {
        for (const char* key : {"Left", "Top"}) {
            if (old.ValueExists(section, key))
                ini.WriteString(section, key, old.ReadString(section, key, ""));
        }
    }
}
