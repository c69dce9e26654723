#pragma once

#include <QDialog>

// "Skin wireframe": the model's texture layout on a 256 x 256 picture.
class TWireForm : public QDialog {
public:
    explicit TWireForm(QWidget* parent = nullptr);
    // Redraws the whole picture from Model (whether or not the window is shown).
    void FormPaint();
};
