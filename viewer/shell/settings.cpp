#include "viewer/shell/settings.h"

std::string SettingsFilePath() { return {}; }
void LoadSettings() {}
void SaveSettings() {}
