// qorwal's own preferences: the files opened lately, the window's size, the
// zoom mode and which docks are shown. They live in
// $XDG_CONFIG_HOME/qorwal/preferences.ini, which holds nothing else.
#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

inline constexpr int kMaxRecentFiles = 8;

QString QorwalPreferencesPath();

// `list` with `path` put first, an earlier copy of it taken out, cut to
// kMaxRecentFiles.
QStringList WithRecentFile(QStringList list, const QString& path);

QStringList RecentFiles();
void AddRecentFile(const QString& path);
void RemoveRecentFile(const QString& path);

struct WindowPreferences {
    QString zoom;          // "actual", "fit", or a factor "2" to "16"; empty when never saved
    QSize size;            // the window's size when it was last resizable; invalid when never saved
    bool paletteDock = false;
};

WindowPreferences ReadWindowPreferences();
void WriteWindowPreferences(const WindowPreferences& preferences);
