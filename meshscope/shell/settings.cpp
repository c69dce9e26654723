#include "meshscope/shell/settings.h"

#include <QEvent>
#include <QLineEdit>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <system_error>
#include <unistd.h>

#include "platform/inifile.h"
#include "platform/ioerror.h"
#include "platform/logmessage.h"
#include "meshscope/shell/settingsfile.h"

namespace {

constexpr int kQorPathMaxLength = 1023;

std::string HomeDirectory()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return "/";
}

// A window manager puts its frame around a window only once the window is
// mapped; until then the frame's size is unknown (zero to Qt). The outer size
// that the settings file holds is applied again, less the frame, as soon as
// the frame is known, so that a session under a window manager gives back the
// places and sizes it was given.
class OuterSizeKeeper : public QObject {
public:
    static constexpr const char* kName = "OuterSizeKeeper";

    OuterSizeKeeper(QWidget* window, QSize outer) : QObject(window), window_(window), outer_(outer)
    {
        setObjectName(QString::fromLatin1(kName));
        window->installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::Move && type != QEvent::Resize && type != QEvent::Show)
            return false;
        // While the window manager is still busy with the window, Qt may
        // report a frame that is none (empty or larger than the window).
        const QSize frame = window_->frameGeometry().size() - window_->geometry().size();
        if (frame.isNull() || frame.width() < 0 || frame.height() < 0 || frame.width() >= outer_.width() ||
            frame.height() >= outer_.height())
            return false;
        window_->removeEventFilter(this);
        window_->resize(std::max(1, outer_.width() - frame.width()), std::max(1, outer_.height() - frame.height()));
        deleteLater();
        return false;
    }

private:
    QWidget* window_;
    QSize outer_;
};

// Position and size are the window's outer bounds (frame included).
void PlaceWindow(QWidget* window, int left, int top, int width, int height)
{
    window->move(left, top);  // a top-level's position is that of its frame
    const QSize frame = window->frameGeometry().size() - window->geometry().size();
    window->resize(std::max(1, width - frame.width()), std::max(1, height - frame.height()));
    for (QObject* old : window->findChildren<QObject*>(QString::fromLatin1(OuterSizeKeeper::kName),
                                                       Qt::FindDirectChildrenOnly)) {
        window->removeEventFilter(old);
        delete old;
    }
    if (frame.isNull())
        new OuterSizeKeeper(window, QSize(width, height));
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

ViewerSettings ReadSettingsFile(bool& firstRun)
{
    const std::string path = SettingsFilePath();
    IniFile ini;
    firstRun = false;
    try {
        ini = IniFile(path);
        firstRun = !ini.Existed();
    } catch (const QorError& e) {
        // A settings file that is there but cannot be read gives the defaults;
        // it is not a first run.
        LogMessage("Cannot read settings file \"" + path + "\": " + e.what());
    }
    ViewerSettings values = ReadViewerSettings(ini);
    values.qorPath = CutQorPath(QString::fromStdString(values.qorPath)).toStdString();
    return values;
}

void WriteSettingsFile(const ViewerSettings& values, bool keepPositions)
{
    const std::string path = SettingsFilePath();
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    if (ec)
        RaiseIoError(ec.value());

    // Our keys always come first and in this order; whatever else the file
    // held (keys of another version, sections of our own) follows them.
    const IniFile old(path);
    IniFile ini = ViewerSettingsIni(values, old);
    if (keepPositions)
        KeepStoredPositions(ini, old);
    ini.SetPath(path);
    ini.Save();
}

void ShowDataDirectory(QLineEdit* field, const std::string& stored)
{
    const QString qorPath = QString::fromStdString(stored);
    field->setText(qorPath);
    RunDataDirectory& run = RunDirectory();
    run.standing = false;
    if (run.dir.isEmpty())
        return;
    run.stored = qorPath;
    field->setText(run.dir);
    run.standing = true;
    // Any later change of the field, by the user or the directory chooser,
    // is a choice of the user's that the settings keep.
    QObject::connect(field, &QLineEdit::textChanged, field, [] { RunDirectory().standing = false; },
                     Qt::SingleShotConnection);
}

void ConfirmDataDirectory() { RunDirectory().standing = false; }

std::string DataDirectoryToStore(const QLineEdit* field)
{
    const RunDataDirectory& run = RunDirectory();
    return (run.standing ? run.stored : field->text()).toStdString();
}

void PlaceToolWindow(QWidget* window, const WindowPlace& place)
{
    PlaceWindow(window, place.left, place.top, place.width, place.height);
    window->setVisible(place.visible);
}

WindowPlace ToolWindowPlace(const QWidget* window)
{
    const QRect outer = window->frameGeometry();
    return {outer.x(), outer.y(), outer.width(), outer.height(), window->isVisible()};
}
