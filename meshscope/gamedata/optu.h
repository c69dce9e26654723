#pragma once

#include <QDialog>

class QLineEdit;
class TDirForm;
class QLabel;
class QPushButton;

// "Options": the data directory. Its QorPath field is where the viewer keeps
// the data directory while it runs: the game-file lookup reads its text
// afresh at every call.
class TOptionsForm : public QDialog {
public:
    explicit TOptionsForm(QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;
    QLineEdit* QorPath = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* BitBtn1 = nullptr;
    // The directory chooser that "..." opens (the main window's).
    TDirForm* DirChooser = nullptr;

    // "...": lets the directory chooser fill QorPath.
    void Button1Click();
};
