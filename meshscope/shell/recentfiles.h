// File > Open recent: the models opened lately, newest first, each once.
// Kept in the preferences file (never in qormdl.ini).
#pragma once

#include <QStringList>

inline constexpr int kMaxRecentModels = 8;

// `list` with `path` put first, an earlier copy of it taken out, cut to
// kMaxRecentModels.
QStringList WithRecentModel(QStringList list, const QString& path);

QStringList RecentModels();
void AddRecentModel(const QString& path);
void ClearRecentModels();
