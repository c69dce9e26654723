// The lines of a list widget, as a test compares them.
#pragma once

#include <QListWidget>
#include <QStringList>

inline QStringList ListLines(const QListWidget* list)
{
    QStringList lines;
    for (int i = 0; i < list->count(); ++i)
        lines << list->item(i)->text();
    return lines;
}
