// The settings file qormdl.ini: data directory and the tool windows' places.
#pragma once

#include <string>

// $XDG_CONFIG_HOME/meshscope/qormdl.ini (default ~/.config/meshscope/qormdl.ini).
std::string SettingsFilePath();

// The data directory that the settings file holds (its default when the file
// or the key is missing or cannot be read), without any window.
std::string StoredDataDirectory();

// A data directory for this run only (meshscope --data), set before the main
// window is created: LoadSettings puts it into the Options dialog's field in
// place of the stored one, and SaveSettings writes the stored one back unless
// the field was changed during the run (in the Options dialog, or by
// confirming the first-run dialog). An empty text clears it.
void SetRunDataDirectory(const std::string& dir);

// Run once while the skin list is created (every other window exists then).
void LoadSettings();
// Run from the main window's close; raises the I/O error when the file cannot be written.
void SaveSettings();
