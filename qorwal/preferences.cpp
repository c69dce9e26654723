// The file is opened at each use: it is a few lines, and a second qorwal
// may have changed it in between.
#include "qorwal/preferences.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include "platform/recentlist.h"

QString QorwalPreferencesPath()
{
    // GenericConfigLocation contains no application or organisation name, so the path does not
    // depend on what QCoreApplication was given.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/qorwal/preferences.ini");
}

QStringList WithRecentFile(QStringList list, const QString& path)
{
    return WithRecentPath(std::move(list), path, kMaxRecentFiles);
}

QStringList RecentFiles()
{
    QSettings settings(QorwalPreferencesPath(), QSettings::IniFormat);
    QStringList list = settings.value(QStringLiteral("Recent/Files")).toStringList();
    return TrimmedRecentList(std::move(list), kMaxRecentFiles);
}

void AddRecentFile(const QString& path)
{
    // Stored as an absolute path, so that the entry still leads to the file when the program is
    // next started in another folder.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QSettings settings(QorwalPreferencesPath(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("Recent/Files"), WithRecentFile(RecentFiles(), absolute));
}

void RemoveRecentFile(const QString& path)
{
    QStringList list = RecentFiles();
    // Compares whole strings, so `path` must be spelt as in the list; a relative path does not
    // match its absolute entry.
    list.removeAll(path);
    QSettings settings(QorwalPreferencesPath(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("Recent/Files"), list);
}

WindowPreferences ReadWindowPreferences()
{
    QSettings settings(QorwalPreferencesPath(), QSettings::IniFormat);
    WindowPreferences p;
    p.zoom = settings.value(QStringLiteral("View/Zoom")).toString();
    const int width = settings.value(QStringLiteral("Window/Width"), 0).toInt();
    const int height = settings.value(QStringLiteral("Window/Height"), 0).toInt();
    // Both sides must be positive. A width of 800 without a height leaves the size invalid, which
    // callers read as never saved.
    if (width > 0 && height > 0)
        p.size = QSize(width, height);
    p.paletteDock = settings.value(QStringLiteral("Docks/Palette"), false).toBool();
    return p;
}

void WriteWindowPreferences(const WindowPreferences& p)
{
    QSettings settings(QorwalPreferencesPath(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("View/Zoom"), p.zoom);
    // With an invalid size the two keys are left alone, so a size saved earlier survives.
    if (p.size.isValid()) {
        settings.setValue(QStringLiteral("Window/Width"), p.size.width());
        settings.setValue(QStringLiteral("Window/Height"), p.size.height());
    }
    settings.setValue(QStringLiteral("Docks/Palette"), p.paletteDock);
}
