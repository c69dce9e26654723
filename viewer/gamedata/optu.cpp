/*
 * Builds the options dialog around one named line edit, which the dialog owns as parent.
 */
#include "viewer/gamedata/optu.h"

#include <QLineEdit>

TOptionsForm::TOptionsForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TOptionsForm"));
    QorPath = new QLineEdit(QStringLiteral("D:\\Qorvane Demo\\data"), this);
    QorPath->setObjectName(QStringLiteral("QorPath"));
}
