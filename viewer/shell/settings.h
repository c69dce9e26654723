// The settings file qormdl.ini: data directory and the tool windows' places.
#pragma once

#include <string>

// $XDG_CONFIG_HOME/meshscope/qormdl.ini (default ~/.config/meshscope/qormdl.ini).
std::string SettingsFilePath();

// Run once while the skin list is created (every other window exists then).
void LoadSettings();
// Run from the main window's close; raises the I/O error when the file cannot be written.
void SaveSettings();
