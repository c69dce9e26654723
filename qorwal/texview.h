// The converter's client area: the texture, one mip level or all of them side
// by side, at a whole zoom factor, every texel a crisp square. At actual
// size the picture sits at the top left and is cut off at the edge, as the
// converter always drew it; zoomed, it is centred while it is smaller than
// the area and scrolls (scroll bars, dragging with the middle button) when
// it is larger.
#pragma once

#include <QImage>
#include <QPoint>
#include <QScrollArea>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include "qorwal/miplevels.h"
#include "fastbmp/fast256.h"

inline constexpr int kMinZoom = 1;
inline constexpr int kMaxZoom = 16;
// The grid is drawn between texels from this factor up.
inline constexpr int kGridZoom = 8;
// Screen pixels between two levels shown side by side.
inline constexpr int kLevelGap = 8;
// Zoomed levels are drawn from tiles of scaled texels, made once and kept:
// a repaint only copies them. Wide tiles copy long rows: tiles of 256 x 256
// made a full-screen repaint take nearly twice as long. Enough are kept for
// two full screens.
inline constexpr int kTileWidth = 1024;
inline constexpr int kTileHeight = 64;
inline constexpr size_t kMaxTiles = 128;

// The factors that Zoom in and Zoom out step through (a fitted factor may
// lie between two of them).
int ZoomInFrom(int factor);
int ZoomOutFrom(int factor);
// The largest whole factor from 1 to 16 at which `contentAt` (the content's
// size at a factor) fits into `available`; 1 when none does.
int FitFactor(const std::function<QSize(int factor)>& contentAt, QSize available);

// A colour of the picture while another index is highlighted.
QRgb DimmedColour(QRgb colour);
// The grid's colour.
inline constexpr QRgb kGridColour = 0xFF808080;

class TexView : public QScrollArea {
    Q_OBJECT
public:
    explicit TexView(QWidget* parent = nullptr);

    // Shows `picture` as level 0 with the other levels of `levels`
    // (level 0 of `levels` is not used); an empty picture shows nothing.
    void SetTexture(const TFast256& picture, WalLevels levels);
    const WalLevels& Levels() const { return levels_; }
    const std::array<BgrQuad, 256>& Palette() const { return palette_; }
    bool HasTexture() const { return hasTexture_; }

    // Zoom: a fixed factor, or the largest that fits (kept as the area
    // changes size). Actual size is the fixed factor 1.
    int Zoom() const { return zoom_; }
    bool Fitting() const { return fit_; }
    bool IsActualSize() const { return !fit_ && zoom_ == 1; }
    void SetZoom(int factor);
    void FitToWindow();
    void ZoomIn() { SetZoom(ZoomInFrom(zoom_)); }
    void ZoomOut() { SetZoom(ZoomOutFrom(zoom_)); }

    bool Grid() const { return grid_; }
    void SetGrid(bool on);

    // The level on show (0 to 8), or all of them side by side.
    int Level() const { return level_; }
    void SetLevel(int level);
    bool AllLevels() const { return allLevels_; }
    void SetAllLevels(bool on);
    // The next level that is not a filler up or down from the one on show,
    // or the one on show when there is none.
    int StepLevel(int direction) const;

    // The palette index whose pixels stand out, the others dimmed; -1 none.
    int Highlight() const { return highlight_; }
    void SetHighlight(int index);

    // The texel under a point of the canvas, when there is one.
    struct Texel {
        int level = 0;
        int x = 0;
        int y = 0;
        int index = 0;
    };
    std::optional<Texel> TexelAt(QPoint canvasPoint) const;
    // The texel under the mouse, as last seen.
    const std::optional<Texel>& Hovered() const { return hovered_; }
    // The top-left screen pixel of a texel, in canvas coordinates.
    QPoint CanvasPointOf(int level, int x, int y) const;

    QWidget* Canvas() const { return canvas_; }

    // Paints `area` of the canvas. The window's paint handler calls it (and
    // stands in for it by painting nothing during a batch).
    void PaintCanvas(QPainter& painter, const QRect& area) const;
    std::function<void(QPainter& painter, const QRect& area)> Paint;

    // Called by the canvas.
    void CanvasMouseMoved(QPoint canvasPoint);
    void CanvasMouseLeft();
    void RefreshHover();
    void CanvasDragStarted(QPoint globalPoint);
    void CanvasDragged(QPoint globalPoint);

signals:
    // Zoom, level or texture changed.
    void ViewChanged();
    // The texel under the mouse changed (or the mouse left the picture).
    void HoverChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    struct Item {
        int level;
        QRect rect;  // at the current zoom, before centring
    };
    void Relayout();
    std::vector<Item> LayoutAt(int factor) const;
    QSize ContentAt(int factor) const;
    QPoint Origin() const;
    void RebuildImages();
    // Drops the scaled tiles: after a change of zoom, grid, colours or texture.
    void DropTiles();
    // The scaled pixels (grid included) of one square of a level at the
    // current zoom, made on first use and kept while they are valid.
    const QImage& TileOf(int level, int column, int row) const;
    void ApplyZoom(int factor, bool fit, std::optional<QPoint> anchor);

    QWidget* canvas_ = nullptr;
    WalLevels levels_;
    std::array<BgrQuad, 256> palette_{};
    std::array<QImage, kWalLevels> images_;  // at 1x
    std::array<QRgb, 256> colours_{};          // as shown (dimmed by a highlight)
    struct Tile {
        QImage image;
        uint64_t used = 0;
    };
    mutable std::unordered_map<uint64_t, Tile> tiles_;
    mutable uint64_t tileClock_ = 0;
    bool hasTexture_ = false;
    int zoom_ = 1;
    bool fit_ = false;
    bool grid_ = false;
    int level_ = 0;
    bool allLevels_ = false;
    int highlight_ = -1;
    std::vector<Item> items_;
    std::optional<Texel> hovered_;
    QPoint dragFrom_;
    QPoint dragScroll_;
};
