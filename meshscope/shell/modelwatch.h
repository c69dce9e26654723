// Telling when the files of the model on show change on disk: the model
// file, the skin pictures, the packages they came from. Each file is
// watched through the system's notifications (inotify, by way of
// QFileSystemWatcher), and so is its folder: a file that an editor or an
// exporter replaces by a rename, or deletes and writes anew, is followed
// all the same. A burst of changes is told once, when the files have been
// still for a short moment.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

class QFileSystemWatcher;
class QTimer;

class TModelWatch : public QObject {
    Q_OBJECT

public:
    explicit TModelWatch(QObject* parent = nullptr);

    // Watches `files` from now on, as they are now. A file that is not
    // there is watched too: its appearing is a change.
    void Watch(const QStringList& files);
    // Watches nothing.
    void Stop();
    QStringList Files() const;

    // How long the files must be still before a change is told (single
    // shot, restarted by every notification); tests may lengthen it.
    QTimer* Settle = nullptr;
    static constexpr int kSettleMs = 300;

signals:
    // Some of the watched files differ from when they were watched or last
    // told; from now on they count as they are.
    void Changed(const QStringList& files);

private:
    struct Stamp {
        bool exists = false;
        uint64_t device = 0, inode = 0, size = 0;
        int64_t modifiedNs = 0, changedNs = 0;
        bool operator==(const Stamp&) const = default;
    };
    static Stamp StampOf(const QString& path);
    void Notified();
    void Settled();
    // Adds the files that are there and their folders to the watcher; a
    // file that is another file now (replaced by a rename) is watched anew.
    void Arm();

    QFileSystemWatcher* watcher_ = nullptr;
    struct Watched {
        QString path;
        Stamp stamp;       // as last told
        uint64_t armedInode = 0;  // the file the watcher follows
    };
    std::vector<Watched> files_;
};
