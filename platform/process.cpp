#include "platform/process.h"

#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>

namespace {
StartHook& StartHookRef()
{
    static StartHook hook;
    return hook;
}
OpenHook& OpenHookRef()
{
    static OpenHook hook;
    return hook;
}
} // namespace

void SetStartHook(StartHook hook) { StartHookRef() = std::move(hook); }
void SetOpenHook(OpenHook hook) { OpenHookRef() = std::move(hook); }

bool StartProgram(const QString& program, const QStringList& args)
{
    if (StartHookRef())
        return StartHookRef()(program, args);
    return QProcess::startDetached(program, args);
}

OpenResult OpenWithAssociatedApp(const QString& path)
{
    if (OpenHookRef())
        return OpenHookRef()(path);
    const QString mime = QMimeDatabase().mimeTypeForFile(path).name();
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (xdgMime.isEmpty() || xdgOpen.isEmpty())
        return OpenResult::Failed;
    QProcess query;
    query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"), mime});
    if (!query.waitForFinished(5000))
        return OpenResult::Failed;
    if (QString::fromUtf8(query.readAllStandardOutput()).trimmed().isEmpty())
        return OpenResult::NoApplication;
    return QProcess::startDetached(xdgOpen, {path}) ? OpenResult::Ok : OpenResult::Failed;
}
