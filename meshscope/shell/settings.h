// The settings file qormdl.ini: the data directory and the tool windows'
// places, read into a ViewerSettings value at start-up and written from one
// when the main window closes. The main window applies the value to its
// windows and gathers it from them; nothing here knows those windows.
#pragma once

#include <string>

class QLineEdit;
class QWidget;
struct ViewerSettings;  // settingsfile.h
struct WindowPlace;

// $XDG_CONFIG_HOME/meshscope/qormdl.ini (default ~/.config/meshscope/qormdl.ini).
std::string SettingsFilePath();

// The data directory that the settings file holds (its default when the file
// or the key is missing or cannot be read), without any window.
std::string StoredDataDirectory();

// A data directory for this run only (meshscope --data), set before the main
// window is created: ShowDataDirectory puts it into the field in place of the
// stored one, and DataDirectoryToStore gives the stored one back unless the
// field was changed during the run (in the Options dialog, or by confirming
// the first-run dialog). An empty text clears it.
void SetRunDataDirectory(const std::string& dir);

// What the file holds, the defaults where it holds nothing; a file that
// cannot be read gives the defaults and a line in the message log.
// `firstRun` tells that there was no file at all.
ViewerSettings ReadSettingsFile(bool& firstRun);
// Writes the file (atomically; the keys of others in it are kept); raises
// the I/O error when it cannot be written. `keepPositions`: the tool
// windows' Left and Top stay as the file holds them (KeepStoredPositions).
void WriteSettingsFile(const ViewerSettings& values, bool keepPositions = false);

// The data directory in the Options dialog's field: shown at start-up,
// confirmed in the first-run dialog, and what to store at close.
void ShowDataDirectory(QLineEdit* field, const std::string& stored);
void ConfirmDataDirectory();
std::string DataDirectoryToStore(const QLineEdit* field);

// A tool window's outer bounds and visibility, applied and gathered.
void PlaceToolWindow(QWidget* window, const WindowPlace& place);
WindowPlace ToolWindowPlace(const QWidget* window);
