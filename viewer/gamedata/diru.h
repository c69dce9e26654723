#pragma once

#include <QDialog>

class QLineEdit;

// "Choose Directory".
class TDirForm : public QDialog {
public:
    explicit TDirForm(QWidget* parent = nullptr);
    // Shows the chooser modally; on close (any way) writes its directory into `edit`.
    void GetDir(QLineEdit* edit);
};
