#pragma once

#include <QDialog>

class QLineEdit;
class QLabel;
class QPushButton;

// "Options": the data directory. Its QorPath field is where the viewer keeps
// the data directory while it runs.
class TOptionsForm : public QDialog {
public:
    explicit TOptionsForm(QWidget* parent = nullptr);
    QLineEdit* QorPath = nullptr;
};
