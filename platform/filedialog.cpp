/*
 * Configures the caller's dialog in place, without showing it.
 */
#include "platform/filedialog.h"

void PrepareFileDialog(QFileDialog& dialog, const QString& objectName, QFileDialog::AcceptMode mode)
{
    dialog.setObjectName(objectName);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(mode);
    // AnyFile accepts a name that does not exist yet.
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
}
