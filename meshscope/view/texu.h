#pragma once

#include <QDialog>
#include <QImage>
#include <QPoint>
#include <QRgb>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "mvm/models.h"

class QAction;
class QMenu;
class QMenuBar;

// Outline colours, chosen by a triangle's word 0.
inline constexpr std::array<QRgb, 8> WireColors = {
    qRgb(0, 0, 0),       qRgb(255, 0, 0),     qRgb(0, 128, 0),   qRgb(0, 0, 255),
    qRgb(192, 192, 192), qRgb(0, 255, 255),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
};
// A word 0 outside the table draws in black.
QRgb WireColor(int word0);

inline constexpr int kWireSize = 256;

// Texture coordinate pair `index` of `model` as a picture pixel (s, t);
// (0, 0) when the index is outside 0 .. numTexCoords - 1.
QPoint SkinPoint(const TModel& model, int index);

// A one-pixel line that covers its start pixel and stops one pixel short of
// its end pixel; pixels outside the picture are clipped.
void DrawWireLine(QImage& picture, QPoint from, QPoint to, QRgb color);

// The whole wireframe of `model` on a white 256 x 256 picture.
void DrawWireframe(QImage& picture, const TModel& model);

// A 24-bit BMP file of the picture (bottom row first, rows padded to 4 bytes).
std::vector<uint8_t> EncodeBmp24(const QImage& picture);

// The picture save dialog: returns the chosen path, or "" when cancelled.
// Tests replace it; an empty function restores the real dialog.
using WireSaveDialog = std::function<QString(QWidget* parent, const QStringList& nameFilters)>;
void SetWireSaveDialog(WireSaveDialog dialog);

// The image control: shows the picture, a click asks for a redraw. Its
// paint only copies the picture to the screen, so drawing never repaints in
// a cycle.
class TWireImage : public QWidget {
public:
    explicit TWireImage(QWidget* parent = nullptr);
    QImage Picture;
    std::function<void()> OnClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};

// "Skin wireframe": the model's texture layout on a 256 x 256 picture.
class TWireForm : public QDialog {
public:
    explicit TWireForm(QWidget* parent = nullptr);
    // Redraws the whole picture from Model (whether or not the window is shown).
    void FormPaint();
    void FormActivate();
    void Savewireframe1Click();

    // Filters of SavePictureDialog1.
    static QStringList SavePictureFilters();

    QMenuBar* MainMenu1 = nullptr;
    QMenu* File1 = nullptr;
    QAction* Savewireframe1 = nullptr;
    TWireImage* Image1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
};
