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
#include "viewer/shell/modelu.h"
#include "viewer/shell/windows.h"

namespace {

const char* const kDefaultQorPath = "c:\\Program Files\\Qorvane\\data";
constexpr int kQorPathMaxLength = 1023;

struct ToolWindowPlace {
    const char* section;
    int left, top, width, height;
};
// Defaults of the three tool windows, in the order they are read and written.
constexpr ToolWindowPlace kFramePlace = {"FrameForm", 0, 100, 170, 270};
constexpr ToolWindowPlace kSkinPlace = {"SkinForm", 0, 300, 270, 145};
constexpr ToolWindowPlace kMessagePlace = {"Messageform", 0, 0, 260, 100};

struct ToolWindow {
    const ToolWindowPlace& place;
    QWidget* window;
    QAction* viewItem;
};

std::vector<ToolWindow> ToolWindows()
{
    const ViewerWindows& w = Windows();
    TMainForm* main = w.mainForm;
    return {
        {kFramePlace, w.frameForm, main ? main->Frames1 : nullptr},
        {kSkinPlace, w.skinForm, main ? main->Skins1 : nullptr},
        {kMessagePlace, w.messageForm, main ? main->Messages1 : nullptr},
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

// The data directory given for this run, and whether it still stands in the
// Options dialog's field in place of the stored one.
struct RunDataDirectory {
    QString dir;
    QString stored;
    bool standing = false;
};

RunDataDirectory& RunDirectory()
{
    static RunDataDirectory run;
    return run;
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

std::string StoredDataDirectory()
{
    std::string path = kDefaultQorPath;
    try {
        const IniFile ini(SettingsFilePath());
        path = ini.ReadString("Misc", "QorPath", kDefaultQorPath);
    } catch (const QorError&) {
        // An unreadable settings file gives the defaults, as at start-up.
    }
    return CutQorPath(QString::fromStdString(path)).toStdString();
}

void SetRunDataDirectory(const std::string& dir)
{
    RunDirectory() = RunDataDirectory{QString::fromStdString(dir), QString(), false};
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

    TOptionsForm* options = Windows().optionsForm;
    const QString qorPath = CutQorPath(QString::fromStdString(ini.ReadString("Misc", "QorPath", kDefaultQorPath)));
    if (options)
        options->QorPath->setText(qorPath);

    RunDataDirectory& run = RunDirectory();
    run.standing = false;
    if (options && !run.dir.isEmpty()) {
        run.stored = qorPath;
        options->QorPath->setText(run.dir);
        run.standing = true;
        // Any later change of the field, by the user or the directory
        // chooser, is a choice of the user's that the settings keep.
        QObject::connect(options->QorPath, &QLineEdit::textChanged, options,
                         [] { RunDirectory().standing = false; }, Qt::SingleShotConnection);
    }

    // First run: the user sets the data directory before anything else.
    if (firstRun && options) {
        options->exec();
        run.standing = false;  // confirmed in the dialog: kept like a typed one
    }

    if (TMainForm* main = Windows().mainForm)
        main->SetOpenDialogFileName(options ? options->QorPath->text() : qorPath);

    for (const ToolWindow& tool : ToolWindows()) {
        const ToolWindowPlace& p = tool.place;
        const int left = ini.ReadInteger(p.section, "Left", p.left);
        const int top = ini.ReadInteger(p.section, "Top", p.top);
        const int width = ini.ReadInteger(p.section, "width", p.width);
        const int height = ini.ReadInteger(p.section, "height", p.height);
        const bool visible = ini.ReadBool(p.section, "Visible", false);
        if (tool.window) {
            PlaceWindow(tool.window, left, top, width, height);
            tool.window->setVisible(visible);
        }
        if (tool.viewItem)
            tool.viewItem->setChecked(visible);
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
    IniFile ini;
    ini.SetPath(path);
    TOptionsForm* options = Windows().optionsForm;
    const RunDataDirectory& run = RunDirectory();
    QString qorPath = options ? options->QorPath->text() : QString::fromLatin1(kDefaultQorPath);
    if (options && run.standing)
        qorPath = run.stored;
    ini.WriteString("Misc", "QorPath", qorPath.toStdString());
    for (const ToolWindow& tool : ToolWindows()) {
        const ToolWindowPlace& p = tool.place;
        QRect outer(p.left, p.top, p.width, p.height);
        bool visible = false;
        if (tool.window) {
            outer = tool.window->frameGeometry();
            visible = tool.window->isVisible();
        }
        ini.WriteInteger(p.section, "Left", outer.x());
        ini.WriteInteger(p.section, "Top", outer.y());
        ini.WriteInteger(p.section, "width", outer.width());
        ini.WriteInteger(p.section, "height", outer.height());
        ini.WriteBool(p.section, "Visible", visible);
    }
    for (const std::string& section : old.Sections())
        for (const std::string& key : old.Keys(section))
            if (!ini.ValueExists(section, key))
                ini.WriteString(section, key, old.ReadString(section, key, ""));
    ini.Save();
}
