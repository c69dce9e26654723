/*
 * Keeps the list of models as one string list under a single preferences key. Adding reads the
 * stored list, reworks it and writes it back whole; clearing stores an empty list.
 */
#include "meshscope/shell/recentfiles.h"

#include <QSettings>

#include "platform/recentlist.h"
#include "meshscope/shell/preferences.h"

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
    return WithRecentPath(std::move(list), path, kMaxRecentModels);
}

QStringList RecentModels()
{
    QStringList list = Preferences().value(kRecentModelsKey).toStringList();
    // The file may hold a longer list than this program writes, so the limit applies on reading
    // too.
    return TrimmedRecentList(std::move(list), kMaxRecentModels);
}

void AddRecentModel(const QString& path) { StoreRecentModels(WithRecentModel(RecentModels(), path)); }

void ClearRecentModels() { StoreRecentModels({}); }
