// The viewer's own preferences (recent files, animation and export choices,
// window places of newer windows). They never go into qormdl.ini, whose
// layout is shared with other copies of the viewer: they live in
// $XDG_CONFIG_HOME/meshscope/preferences.ini.
#pragma once

#include <QString>

class QSettings;

QString PreferencesFilePath();

// The preferences file, opened on first use. Values are written back by
// QSettings (atomically) when the program ends or on Sync().
QSettings& Preferences();

// Tests that point XDG_CONFIG_HOME elsewhere reopen the file with this.
void ReopenPreferences();
