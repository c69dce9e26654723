/*
 * Starts programs and opens files through two replaceable hooks, whose defaults are Qt's detached
 * start and the xdg tools. The sibling start goes through StartProgram, so an installed hook sees
 * it too, with the full path.
 */
#include "platform/process.h"

#include <QCoreApplication>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>

#include "platform/seam.h"

namespace {

Seam<bool(const QString& program, const QStringList& args)> startHook;
Seam<OpenResult(const QString& path)> openHook;

bool StartDetached(const QString& program, const QStringList& args)
{
    return QProcess::startDetached(program, args);
}

OpenResult OpenWithXdg(const QString& path)
{
    const QString mime = QMimeDatabase().mimeTypeForFile(path).name();
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (xdgMime.isEmpty() || xdgOpen.isEmpty())
        return OpenResult::Failed;
    QProcess query;
    query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"), mime});
    // Blocks the calling thread for at most five seconds; a query that could not start ends here
    // as well.
    if (!query.waitForFinished(5000))
        return OpenResult::Failed;
    // xdg-mime prints nothing when the type has no default application, which lets the caller tell
    // that case from a failed start.
    if (QString::fromUtf8(query.readAllStandardOutput()).trimmed().isEmpty())
        return OpenResult::NoApplication;
    // Ok means that xdg-open was started, not that the file was opened.
    return QProcess::startDetached(xdgOpen, {path}) ? OpenResult::Ok : OpenResult::Failed;
}

} // namespace

void SetStartHook(StartHook hook) { startHook.Set(std::move(hook)); }
void SetOpenHook(OpenHook hook) { openHook.Set(std::move(hook)); }

bool StartProgram(const QString& program, const QStringList& args) { return startHook.Run(StartDetached, program, args); }

bool StartSiblingProgram(const QString& name, const QStringList& args)
{
    return StartProgram(QCoreApplication::applicationDirPath() + QLatin1Char('/') + name, args);
}

OpenResult OpenWithAssociatedApp(const QString& path) { return openHook.Run(OpenWithXdg, path); }
