// "About": program name, version and a note on the data directory.
#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class TAboutBox : public QDialog {
public:
    explicit TAboutBox(QWidget* parent = nullptr);

    QLabel* ProgramIcon = nullptr;
    QLabel* ProductName = nullptr;
    QLabel* Version = nullptr;
    QPlainTextEdit* Comments = nullptr;
    QPushButton* OKButton = nullptr;

protected:
    // Centred on the screen each time it is shown.
    void showEvent(QShowEvent* event) override;
};
