/*
 * Sets up the dialog under its parent with a fixed object name.
 */
#include "viewer/view/texu.h"

TWireForm::TWireForm(QWidget* parent) : QDialog(parent) { setObjectName(QStringLiteral("TWireForm")); }

void TWireForm::FormPaint() {}
