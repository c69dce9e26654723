// The file dialogs of both programs: Qt's own dialog (the same on every
// desktop, and what the tests and the accessibility checks drive), named
// for the tests, opening an existing file or saving under any name.
#pragma once

#include <QFileDialog>

void PrepareFileDialog(QFileDialog& dialog, const QString& objectName, QFileDialog::AcceptMode mode);
