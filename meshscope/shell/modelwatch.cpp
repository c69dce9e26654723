/*
 * Watches a set of files and reports, once writing has paused, which of them differ from their
 * last recorded state. Notifications from the file system only restart a timer; the decision comes
 * from comparing stamps taken with stat when it runs out. Watch replaces the whole set, and the
 * system watches are renewed after every check because a replaced file loses its own.
 */
#include "meshscope/shell/modelwatch.h"

#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>
#include <sys/stat.h>

TModelWatch::TModelWatch(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("ModelWatch"));
    watcher_ = new QFileSystemWatcher(this);
    Settle = new QTimer(this);
    Settle->setObjectName(QStringLiteral("ReloadSettle"));
    Settle->setSingleShot(true);
    Settle->setInterval(kSettleMs);
    connect(watcher_, &QFileSystemWatcher::fileChanged, this, [this] { Notified(); });
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { Notified(); });
    connect(Settle, &QTimer::timeout, this, [this] { Settled(); });
}

TModelWatch::Stamp TModelWatch::StampOf(const QString& path)
{
    Stamp stamp;
    struct stat st {};
    // A missing path and a folder both give the default stamp, so deletion and reappearance show
    // up as ordinary differences.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || S_ISDIR(st.st_mode))
        return stamp;
    stamp.exists = true;
    stamp.device = uint64_t(st.st_dev);
    stamp.inode = uint64_t(st.st_ino);
    stamp.size = uint64_t(st.st_size);
    stamp.modifiedNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    // The change time also catches a rewrite that keeps the size and puts the modification time
    // back.
    stamp.changedNs = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return stamp;
}

void TModelWatch::Watch(const QStringList& files)
{
    Stop();
    for (const QString& path : files) {
        if (path.isEmpty())
            continue;
        const QString absolute = QFileInfo(path).absoluteFilePath();
        bool known = false;
        for (const Watched& w : files_)
            known = known || w.path == absolute;
        if (!known)
            files_.push_back({absolute, StampOf(absolute), 0});
    }
    Arm();
}

void TModelWatch::Stop()
{
    Settle->stop();
    // Qt warns when removePaths gets an empty list.
    if (!watcher_->files().isEmpty())
        watcher_->removePaths(watcher_->files());
    if (!watcher_->directories().isEmpty())
        watcher_->removePaths(watcher_->directories());
    files_.clear();
}

QStringList TModelWatch::Files() const
{
    QStringList paths;
    for (const Watched& w : files_)
        paths << w.path;
    return paths;
}

void TModelWatch::Arm()
{
    const QStringList watchedFiles = watcher_->files();
    const QStringList watchedFolders = watcher_->directories();
    for (Watched& w : files_) {
        const Stamp now = StampOf(w.path);
        const bool watched = watchedFiles.contains(w.path);
        if (now.exists && (!watched || now.inode != w.armedInode)) {
            // A watch follows the file it was put on, not the name: the file
            // that a rename put in its place needs a watch of its own.
            if (watched)
                watcher_->removePath(w.path);
            watcher_->addPath(w.path);
            w.armedInode = now.inode;
        }
        const QString folder = QFileInfo(w.path).absolutePath();
        // The folder's watch notices a file that is created or renamed into place later. The live
        // list is asked too, since an earlier file in this loop may have added the same folder.
        if (!watchedFolders.contains(folder) && !watcher_->directories().contains(folder) && QFileInfo(folder).isDir())
            watcher_->addPath(folder);
    }
}

void TModelWatch::Notified()
{
    // Starting a running timer begins its interval again, so a burst of writes ends in one check.
    if (!files_.empty())
        Settle->start();
}

void TModelWatch::Settled()
{
    QStringList changed;
    for (Watched& w : files_) {
        const Stamp now = StampOf(w.path);
        if (!(now == w.stamp)) {
            changed << w.path;
            w.stamp = now;
        }
    }
    // Stamps and watches are up to date before the signal, so a handler may call Watch or Stop,
    // which clear files_.
    Arm();
    if (!changed.isEmpty())
        emit Changed(changed);
}
