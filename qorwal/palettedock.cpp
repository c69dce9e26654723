/*
 * Draws a texture's colours as a grid of cells and turns mouse positions back into palette
 * indexes. CellRect and IndexAt are the two directions of one mapping, on which painting, tips and
 * clicks all rest. A click only emits CellClicked: the outlines move when the owner calls
 * SetHighlight or SetHovered. The dock puts a count of the used entries under the grid.
 */
#include "qorwal/palettedock.h"

#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

QString HexColour(const BgrQuad& e)
{
    return QStringLiteral("#%1%2%3")
        .arg(e.r, 2, 16, QLatin1Char('0'))
        .arg(e.g, 2, 16, QLatin1Char('0'))
        .arg(e.b, 2, 16, QLatin1Char('0'));
}

} // namespace

PaletteGrid::PaletteGrid(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PaletteGrid"));
    setFixedSize(sizeHint());
}

// The extra pixel closes the right and bottom border: 16 cells of 16 pixels plus 1 make 257 a
// side.
QSize PaletteGrid::sizeHint() const { return QSize(16 * kCell + 1, 16 * kCell + 1); }

QRect PaletteGrid::CellRect(int index) const
{
    // One pixel larger than the distance between cells, so neighbours share a border line. Index
    // 37 is column 5, row 2: a 17 x 17 rectangle at (80, 32).
    return QRect((index % 16) * kCell, (index / 16) * kCell, kCell + 1, kCell + 1);
}

int PaletteGrid::IndexAt(QPoint point) const
{
    // Negative points are turned away before the division, which rounds towards zero: x = -1 would
    // otherwise land in column 0. The closing border line at 256 belongs to no cell.
    if (point.x() < 0 || point.y() < 0 || point.x() >= 16 * kCell || point.y() >= 16 * kCell)
        return -1;
    return (point.y() / kCell) * 16 + point.x() / kCell;
}

void PaletteGrid::SetPalette(const std::array<BgrQuad, 256>& palette)
{
    palette_ = palette;
    update();
}

void PaletteGrid::SetHighlight(int index)
{
    highlight_ = index;
    update();
}

void PaletteGrid::SetHovered(int index)
{
    if (hovered_ == index)
        return;
    hovered_ = index;
    update();
}

bool PaletteGrid::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int index = IndexAt(help->pos());
        if (index < 0) {
            QToolTip::hideText();
            event->ignore();
        } else {
            // Tying the tip to the cell's rectangle makes Qt hide it once the mouse leaves that
            // cell.
            QToolTip::showText(help->globalPos(), QStringLiteral("%1 (%2)").arg(index).arg(HexColour(palette_[size_t(index)])),
                               this, CellRect(index));
        }
        return true;
    }
    return QWidget::event(event);
}

void PaletteGrid::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // palette() is the widget's own Qt palette; the texture's colours are in palette_.
    painter.fillRect(rect(), palette().color(QPalette::Window));
    for (int i = 0; i < 256; ++i) {
        const BgrQuad& e = palette_[size_t(i)];
        const QRect cell = CellRect(i);
        // One pixel of the neighbour's border between cells.
        painter.fillRect(cell.adjusted(1, 1, -1, -1), QColor(e.r, e.g, e.b));
    }
    // The highlighted index in white inside black, the one under the mouse
    // in the selection colour, drawn last so that they stay whole.
    if (highlight_ >= 0) {
        const QRect cell = CellRect(highlight_);
        painter.setPen(QPen(Qt::black, 0));
        // drawRect with a one-pixel pen reaches one pixel past the given width and height, hence
        // the -1: the black line falls on the 17 x 17 border and the white one just inside it.
        painter.drawRect(cell.adjusted(0, 0, -1, -1));
        painter.setPen(QPen(Qt::white, 0));
        painter.drawRect(cell.adjusted(1, 1, -2, -2));
    }
    if (hovered_ >= 0) {
        QPen pen(palette().color(QPalette::Highlight), 2);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        painter.drawRect(QRectF(CellRect(hovered_)).adjusted(0, 0, -1, -1).adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

void PaletteGrid::mousePressEvent(QMouseEvent* event)
{
    const int index = IndexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index >= 0)
        emit CellClicked(index);
}

TPaletteDock::TPaletteDock(QWidget* parent) : QDockWidget(QStringLiteral("Palette"), parent)
{
    setObjectName(QStringLiteral("PaletteDock"));
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);
    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    Grid = new PaletteGrid(body);
    UsedLabel = new QLabel(body);
    UsedLabel->setObjectName(QStringLiteral("UsedLabel"));
    layout->addWidget(Grid);
    layout->addWidget(UsedLabel);
    layout->addStretch(1);
    setWidget(body);
    // Gives the label its text before the first texture arrives: 0 of 256 entries used.
    SetTexture({}, {});
}

void TPaletteDock::SetTexture(const std::array<BgrQuad, 256>& palette, const std::array<bool, 256>& used)
{
    Grid->SetPalette(palette);
    usedCount_ = int(std::count(used.begin(), used.end(), true));
    UsedLabel->setText(QStringLiteral("%1 of 256 entries used").arg(usedCount_));
}
