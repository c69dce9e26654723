/*
 * Keeps one QSettings object in a function-local slot: Preferences() fills it on first use, and
 * ReopenPreferences() empties it so that the next call works out the path again.
 */
#include "meshscope/shell/preferences.h"

#include <QSettings>
#include <memory>

#include "meshscope/shell/settings.h"

namespace {
std::unique_ptr<QSettings>& Instance()
{
    static std::unique_ptr<QSettings> settings;
    return settings;
}
} // namespace

QString PreferencesFilePath()
{
    // Beside the settings file, in the same configuration folder.
    QString path = QString::fromStdString(SettingsFilePath());
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1) + QStringLiteral("preferences.ini");
}

QSettings& Preferences()
{
    auto& settings = Instance();
    if (!settings)
        settings = std::make_unique<QSettings>(PreferencesFilePath(), QSettings::IniFormat);
    return *settings;
}

void ReopenPreferences()
{
    if (Instance())
        Instance()->sync();
    // A reference that Preferences() gave out earlier dangles from here on.
    Instance().reset();
}
