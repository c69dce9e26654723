#include "viewer/shell/settings.h"

#include <QAction>
#include <QLineEdit>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <system_error>
#include <unistd.h>

#include "platform/inifile.h"
#include "platform/ioerror.h"
#include "viewer/gamedata/optu.h"
#include "viewer/gamedata/skinu.h"
#include "viewer/shell/frameu.h"
#include "viewer/shell/logmessage.h"
#include "viewer/shell/mesu.h"
#include "viewer/shell/settingsfile.h"
#include "viewer/shell/modelu.h"
#include "viewer/shell/windows.h"

namespace {

constexpr int kQorPathMaxLength = 1023;

struct ToolWindow {
    size_t place;  // its index in ViewerSettings::places
    QWidget* window;
    QAction* viewItem;
};

std::vector<ToolWindow> ToolWindows()
{
    const ViewerWindows& w = Windows();
    TMainForm* main = w.mainForm;
    return {
        {kFrameFormPlace, w.frameForm, main ? main->Frames1 : nullptr},
        {kSkinFormPlace, w.skinForm, main ? main->Skins1 : nullptr},
        {kMessageFormPlace, w.messageForm, main ? main->Messages1 : nullptr},
    };
}

std::string HomeDirectory()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return "/";
}

// Position and size are the window's outer bounds (frame included).
void PlaceWindow(QWidget* window, int left, int top, int width, int height)
{
    window->move(left, top);  // a top-level's position is that of its frame
    const QSize frame = window->frameGeometry().size() - window->geometry().size();
    window->resize(std::max(1, width - frame.width()), std::max(1, height - frame.height()));
}

QString CutQorPath(QString text)
{
    if (text.size() > kQorPathMaxLength) {
        int keep = kQorPathMaxLength;
        if (text.at(keep - 1).isHighSurrogate())
            --keep;  // never split a character
        text.truncate(keep);
    }
    return text;
}

} // namespace

std::string SettingsFilePath()
{
    // A relative XDG_CONFIG_HOME is to be ignored.
    std::string base;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/')
        base = config;
    else
        base = HomeDirectory() + "/.config";
    return base + "/meshscope/qormdl.ini";
}

void LoadSettings()
{
    const std::string path = SettingsFilePath();
    IniFile ini;
    bool firstRun = false;
    try {
        ini = IniFile(path);
        firstRun = !ini.Existed();
    } catch (const QorError& e) {
        // A settings file that is there but cannot be read gives the defaults;
        // it is not a first run.
        LogMessage("Cannot read settings file \"" + path + "\": " + e.what());
    }

    const ViewerSettings values = ReadViewerSettings(ini);
    TOptionsForm* options = Windows().optionsForm;
    const QString qorPath = CutQorPath(QString::fromStdString(values.qorPath));
    if (options)
        options->QorPath->setText(qorPath);

    // First run: the user sets the data directory before anything else.
    if (firstRun && options)
        options->exec();

    if (TMainForm* main = Windows().mainForm)
        main->SetOpenDialogFileName(options ? options->QorPath->text() : qorPath);

    for (const ToolWindow& tool : ToolWindows()) {
        const WindowPlace& p = values.places[tool.place];
        if (tool.window) {
            PlaceWindow(tool.window, p.left, p.top, p.width, p.height);
            tool.window->setVisible(p.visible);
        }
        if (tool.viewItem)
            tool.viewItem->setChecked(p.visible);
    }
}

void SaveSettings()
{
    const std::string path = SettingsFilePath();
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    if (ec)
        RaiseIoError(ec.value());

    // Our keys always come first and in this order; whatever else the file
    // held (keys of another version, sections of our own) follows them.
    const IniFile old(path);
    ViewerSettings values = DefaultViewerSettings();
    if (TOptionsForm* options = Windows().optionsForm)
        values.qorPath = options->QorPath->text().toStdString();
    for (const ToolWindow& tool : ToolWindows()) {
        WindowPlace& p = values.places[tool.place];
        if (tool.window) {
            const QRect outer = tool.window->frameGeometry();
            p = {outer.x(), outer.y(), outer.width(), outer.height(), tool.window->isVisible()};
        }
    }
    IniFile ini = ViewerSettingsIni(values, old);
    ini.SetPath(path);
    ini.Save();
}
