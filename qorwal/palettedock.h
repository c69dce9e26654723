// View > Palette: the texture's 256 colours as a 16 x 16 grid. Clicking a
// cell highlights that index's pixels in the picture until it is clicked
// again; the cell of the index under the mouse is outlined.
#pragma once

#include <QDockWidget>
#include <array>

#include "fastbmp/fast256.h"

class QLabel;

class PaletteGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCell = 16;  // screen pixels a side

    explicit PaletteGrid(QWidget* parent = nullptr);
    void SetPalette(const std::array<BgrQuad, 256>& palette);
    void SetHighlight(int index);
    void SetHovered(int index);
    int Highlight() const { return highlight_; }
    int Hovered() const { return hovered_; }
    QRect CellRect(int index) const;
    int IndexAt(QPoint point) const;  // -1 outside the grid
    QSize sizeHint() const override;

signals:
    void CellClicked(int index);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::array<BgrQuad, 256> palette_{};
    int highlight_ = -1;
    int hovered_ = -1;
};

class TPaletteDock : public QDockWidget {
    Q_OBJECT
public:
    explicit TPaletteDock(QWidget* parent = nullptr);

    // The palette and which of its entries the texture's pixels use.
    void SetTexture(const std::array<BgrQuad, 256>& palette, const std::array<bool, 256>& used);
    int UsedCount() const { return usedCount_; }

    PaletteGrid* Grid = nullptr;
    QLabel* UsedLabel = nullptr;

private:
    int usedCount_ = 0;
};
