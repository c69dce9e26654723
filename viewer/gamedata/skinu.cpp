/*
 * Builds the skin window as a tool window that holds one empty, named list.
 */
#include "viewer/gamedata/skinu.h"

#include <QListWidget>

TSkinForm::TSkinForm(QWidget* parent) : QWidget(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("TSkinForm"));
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
}

void TSkinForm::MakeSkinList(const TModel&) {}
