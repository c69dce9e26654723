// The most-recent-first lists of paths that File > Open recent menus keep.
#pragma once

#include <QString>
#include <QStringList>
#include <utility>

// `list` as read from a preferences file: no empty entries, at most `most`.
inline QStringList TrimmedRecentList(QStringList list, int most)
{
    list.removeAll(QString());
    while (list.size() > most)
        list.removeLast();
    return list;
}

// `list` with `path` moved (or added) to the front, at most `most` entries.
inline QStringList WithRecentPath(QStringList list, const QString& path, int most)
{
    list.removeAll(path);
    list.prepend(path);
    return TrimmedRecentList(std::move(list), most);
}
