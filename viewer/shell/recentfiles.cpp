/*
 * Keeps the recent models in the preferences, newest first and at most kMaxRecentModels long.
 * Adding a path reads the stored list, reorders it and writes it back.
 */
#include "viewer/shell/recentfiles.h"

#include <QSettings>

#include "viewer/shell/preferences.h"

namespace {
const QString kRecentModelsKey = QStringLiteral("Recent/Models");

void StoreRecentModels(const QStringList& list)
{
    Preferences().setValue(kRecentModelsKey, list);
    // Written at once, so that another viewer started now sees the list.
    Preferences().sync();
}
} // namespace

QStringList WithRecentModel(QStringList list, const QString& path)
{
    // A path already listed moves to the front: A, B, C with C added gives C, A, B.
    list.removeAll(path);
    list.prepend(path);
    while (list.size() > kMaxRecentModels)
        list.removeLast();
    return list;
}

QStringList RecentModels()
{
    QStringList list = Preferences().value(kRecentModelsKey).toStringList();
    list.removeAll(QString());
    while (list.size() > kMaxRecentModels)
        list.removeLast();
    return list;
}

void AddRecentModel(const QString& path) { StoreRecentModels(WithRecentModel(RecentModels(), path)); }

void ClearRecentModels() { StoreRecentModels({}); }
