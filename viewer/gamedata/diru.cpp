/*
 * Sets up the directory dialog, giving it its object name.
 */
#include "viewer/gamedata/diru.h"

TDirForm::TDirForm(QWidget* parent) : QDialog(parent) { setObjectName(QStringLiteral("TDirForm")); }

void TDirForm::GetDir(QLineEdit*) {}
