/*
 * Shows one mip level, or a row of them, at whole-number zooms and tells which texel is under the
 * mouse. Changes of texture, zoom or level go through Relayout, which recomputes the items, the
 * scroll bars and the canvas size. The canvas hands its paints and mouse events back to the view,
 * which copies from whole images at zoom 1 and from cached tiles above it. Tiles have zoom, grid
 * and colours drawn into them, so a change to one of these must end in DropTiles.
 */
#include "qorwal/texview.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QRegion>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cstring>

namespace {

// Must stay in ascending order: ZoomInFrom takes the first larger step and ZoomOutFrom the last
// smaller one. Fitting may choose factors between the steps, such as 5.
constexpr int kZoomSteps[] = {1, 2, 3, 4, 6, 8, 12, 16};

// The picture's widget inside the scroll area: it hands its paints and its
// mouse to the view.
class TexCanvas : public QWidget {
public:
    explicit TexCanvas(TexView* view) : QWidget(view), view_(view)
    {
        setObjectName(QStringLiteral("Canvas"));
        setMouseTracking(true);
        // Every paint covers its whole area: no background fill first.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        // A Paint callback replaces PaintCanvas altogether. As the canvas gets no background fill,
        // whichever runs has to cover the whole rectangle.
        if (view_->Paint)
            view_->Paint(painter, event->rect());
        else
            view_->PaintCanvas(painter, event->rect());
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::MiddleButton) {
            view_->CanvasDragStarted(event->globalPosition().toPoint());
            event->accept();
            return;
        }
        QWidget::mousePressEvent(event);
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        // A move event tells the held buttons in buttons(); its button() is Qt::NoButton. The
        // hover is updated during a drag as well.
        if (event->buttons() & Qt::MiddleButton)
            view_->CanvasDragged(event->globalPosition().toPoint());
        view_->CanvasMouseMoved(event->position().toPoint());
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::MiddleButton)
            unsetCursor();
        QWidget::mouseReleaseEvent(event);
    }
    void leaveEvent(QEvent*) override { view_->CanvasMouseLeft(); }

private:
    TexView* view_;
};

QRgb ColourOf(const BgrQuad& e) { return qRgb(e.r, e.g, e.b); }

} // namespace

int ZoomInFrom(int factor)
{
    // From a fitted zoom of 5 this gives 6.
    for (int step : kZoomSteps)
        if (step > factor)
            return step;
    return kMaxZoom;
}

int ZoomOutFrom(int factor)
{
    int found = kMinZoom;
    // Overwritten by each smaller step, so the largest of them remains: 5 gives 4.
    for (int step : kZoomSteps)
        if (step < factor)
            found = step;
    return found;
}

int FitFactor(const std::function<QSize(int factor)>& contentAt, QSize available)
{
    // Tries every whole factor from the largest down, not just the zoom steps. For a 256 x 256
    // texture in an area of 1300 x 1100, 5 fails because 1280 is too high, and 4 fits with 1024.
    // The smallest factor is returned untested, so its content may still be larger than the area.
    for (int factor = kMaxZoom; factor > kMinZoom; --factor) {
        const QSize content = contentAt(factor);
        if (content.width() <= available.width() && content.height() <= available.height())
            return factor;
    }
    return kMinZoom;
}

QRgb DimmedColour(QRgb colour)
{
    // A quarter of the colour over a dark grey: still told apart, clearly
    // behind the highlighted pixels.
    auto dim = [](int c) { return (c + 3 * 40) / 4; };
    // A channel of 200 becomes (200 + 120) / 4 = 80. The results run from 30 for 0 to 93 for 255.
    return qRgb(dim(qRed(colour)), dim(qGreen(colour)), dim(qBlue(colour)));
}

TexView::TexView(QWidget* parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    // A resizable widget fills the viewport and outgrows it only up to its minimum size. Relayout
    // sets that minimum, and this is what makes the view scroll.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setBackgroundRole(QPalette::Button);
    canvas_ = new TexCanvas(this);
    setWidget(canvas_);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &TexView::RefreshHover);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &TexView::RefreshHover);
    Relayout();
}

void TexView::SetTexture(const TFast256& picture, WalLevels levels)
{
    levels_ = std::move(levels);
    hasTexture_ = !picture.Empty();
    palette_ = picture.Palette;
    // Level 0 is taken from the picture and not from `levels`, so it has pixels even if the file's
    // own level 0 was Missing.
    levels_.width = picture.Width;
    levels_.height = picture.Height;
    WalLevel& level0 = levels_.levels[0];
    level0.width = picture.Width;
    level0.height = picture.Height;
    level0.pixels = picture.Pixels;
    level0.state = hasTexture_ ? WalLevel::State::Picture : WalLevel::State::Filler;
    if (!hasTexture_)
        for (WalLevel& level : levels_.levels)
            level.state = WalLevel::State::Filler;
    // The chosen level is kept from one texture to the next unless the new one has a filler there.
    // A Missing level stays chosen, since it can be drawn crossed out.
    if (level_ != 0 && levels_.levels[size_t(level_)].state == WalLevel::State::Filler)
        level_ = 0;
    // Has to be cleared before RebuildImages, which works the dimming into the images.
    highlight_ = -1;
    RebuildImages();
    // The best factor depends on the new size, so it is looked for again. ApplyZoom does its own
    // Relayout.
    if (fit_)
        ApplyZoom(FitFactor([this](int f) { return ContentAt(f); }, maximumViewportSize()), true, std::nullopt);
    else
        Relayout();
    RefreshHover();
    emit ViewChanged();
}

void TexView::RefreshHover()
{
    // What lies under a mouse that has not moved changes with the zoom,
    // the level and the scrolling.
    if (canvas_->underMouse())
        CanvasMouseMoved(canvas_->mapFromGlobal(QCursor::pos()));
    else
        CanvasMouseLeft();
}

void TexView::RebuildImages()
{
    QList<QRgb> colours(256);
    for (int i = 0; i < 256; ++i) {
        const QRgb c = ColourOf(palette_[size_t(i)]);
        colours[i] = highlight_ < 0 || highlight_ == i ? c : DimmedColour(c);
        // TileOf paints from this copy, so tiles and whole images show the same dimming.
        colours_[size_t(i)] = colours[i];
    }
    DropTiles();
    for (int k = 0; k < kWalLevels; ++k) {
        const WalLevel& level = levels_.levels[size_t(k)];
        if (!level.HasPicture()) {
            images_[size_t(k)] = QImage();
            continue;
        }
        QImage indexed(level.width, level.height, QImage::Format_Indexed8);
        indexed.setColorTable(colours);
        // Copied line by line because QImage pads its lines to 4 bytes: a level 10 wide has lines
        // of 12 bytes.
        for (int y = 0; y < level.height; ++y)
            std::memcpy(indexed.scanLine(y), level.pixels.data() + size_t(y) * size_t(level.width), size_t(level.width));
        // Held as 32-bit colour: the scaled drawing of each paint then needs
        // no conversion.
        images_[size_t(k)] = indexed.convertToFormat(QImage::Format_RGB32);
    }
}

// Takes the factor as an argument and does not look at zoom_, so FitFactor can ask for the size at
// a zoom that is not in force.
std::vector<TexView::Item> TexView::LayoutAt(int factor) const
{
    std::vector<Item> items;
    if (!hasTexture_)
        return items;
    // A texture thousands of texels long is cut at the largest widget
    // rather than wrapping round.
    auto scaled = [factor](int32_t side) { return int(std::min<int64_t>(int64_t(side) * factor, QWIDGETSIZE_MAX)); };
    auto rectOf = [&](int k, int x) {
        const WalLevel& level = levels_.levels[size_t(k)];
        return QRect(x, 0, scaled(level.width), scaled(level.height));
    };
    if (!allLevels_) {
        items.push_back({level_, rectOf(level_, 0)});
        return items;
    }
    int x = 0;
    for (int k = 0; k < kWalLevels; ++k) {
        if (levels_.levels[size_t(k)].state == WalLevel::State::Filler)
            continue;
        items.push_back({k, rectOf(k, x)});
        // QRect::right() is the last column inside, hence the + 1. At factor 2 a level 64 wide
        // ends at 127 and the next one starts at 128 + kLevelGap; the gap itself does not grow
        // with the zoom.
        x = items.back().rect.right() + 1 + kLevelGap;
    }
    return items;
}

QSize TexView::ContentAt(int factor) const
{
    // A null rectangle adds nothing to a union, so the first item sets the bounds, and no items
    // give 0 x 0.
    QRect bounds;
    for (const Item& item : LayoutAt(factor))
        bounds |= item.rect;
    return bounds.size();
}

QPoint TexView::Origin() const
{
    if (IsActualSize())
        return QPoint(0, 0);
    // Zoomed content is centred: 512 wide in a canvas of 700 starts at 94. Content larger than the
    // canvas starts at 0 and not at a negative place.
    const QSize content = ContentAt(zoom_);
    return QPoint(std::max(0, (canvas_->width() - content.width()) / 2),
                  std::max(0, (canvas_->height() - content.height()) / 2));
}

void TexView::DropTiles() { tiles_.clear(); }

const QImage& TexView::TileOf(int k, int column, int row) const
{
    // The level sits from bit 48 up, the column in bits 24 to 47, the row below. Zoom, grid and
    // colours are not part of the key, so tiles from before a change of these would be found again
    // if they were not dropped.
    const uint64_t key = (uint64_t(k) << 48) | (uint64_t(uint32_t(column)) << 24) | uint64_t(uint32_t(row));
    auto found = tiles_.find(key);
    if (found != tiles_.end()) {
        found->second.used = ++tileClock_;
        return found->second.image;
    }
    // The tile used longest ago makes room: tileClock_ stamps a tile when it is built and at each
    // hit. The linear search runs only on a miss with a full cache.
    if (tiles_.size() >= kMaxTiles) {
        auto oldest = std::min_element(tiles_.begin(), tiles_.end(),
                                       [](const auto& a, const auto& b) { return a.second.used < b.second.used; });
        tiles_.erase(oldest);
    }
    const WalLevel& level = levels_.levels[size_t(k)];
    const int z = zoom_;
    const bool grid = grid_ && z >= kGridZoom;
    const int x0 = column * kTileWidth;
    const int y0 = row * kTileHeight;
    // Tiles at the right and bottom edges are cut to the level. The product is taken in 64 bits
    // because a long side times the zoom could overflow an int.
    const int w = int(std::min<int64_t>(kTileWidth, int64_t(level.width) * z - x0));
    const int h = int(std::min<int64_t>(kTileHeight, int64_t(level.height) * z - y0));
    QImage image(w, h, QImage::Format_RGB32);
    const QRgb gridColour = kGridColour;
    int builtRow = -1;  // the texel row that the last picture line holds
    const uint32_t* built = nullptr;
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<uint32_t*>(image.scanLine(y));
        const int sy = y0 + y;
        const int ty = sy / z;
        // A grid line takes the first line of a texel row and does not add one, so the picture
        // keeps its size. Row 0 has none, and neither has column 0 below.
        if (grid && ty > 0 && sy % z == 0) {
            std::fill_n(line, w, gridColour);
            continue;
        }
        // All picture lines of one texel row are alike. At zoom 8 a row is built once and copied 7
        // times, or 6 times when a grid line takes one.
        if (ty == builtRow) {
            std::memcpy(line, built, size_t(w) * 4);
            continue;
        }
        const uint8_t* texels = level.pixels.data() + size_t(ty) * size_t(level.width);
        for (int x = 0; x < w;) {
            const int sx = x0 + x;
            const int tx = sx / z;
            // A tile's edge may cut through a texel, so the run ends with the texel or the line,
            // whichever comes first. At zoom 6, sx = 20 lies in texel 3, which ends before 24: the
            // run is 4.
            int run = std::min(w - x, (tx + 1) * z - sx);
            if (grid && tx > 0 && sx % z == 0) {
                line[x++] = gridColour;
                --run;
            }
            std::fill_n(line + x, run, colours_[texels[tx]]);
            x += run;
        }
        builtRow = ty;
        built = line;
    }
    Tile& tile = tiles_[key];
    tile.image = std::move(image);
    tile.used = ++tileClock_;
    // The reference holds only while the tile is cached. A later TileOf may evict it, so the
    // caller should draw from it at once.
    return tile.image;
}

void TexView::Relayout()
{
    DropTiles();
    // The hover is looked at again once the new layout is in place.
    QTimer::singleShot(0, this, &TexView::RefreshHover);
    items_ = LayoutAt(zoom_);
    const Qt::ScrollBarPolicy policy = IsActualSize() ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded;
    setHorizontalScrollBarPolicy(policy);
    setVerticalScrollBarPolicy(policy);
    // At actual size the canvas is the area itself: a larger picture is cut
    // off at its edge and nothing scrolls, as before there was a zoom.
    canvas_->setMinimumSize(IsActualSize() ? QSize(0, 0) : ContentAt(zoom_));
    // Sent and not posted, so QScrollArea has resized the canvas and set the scroll ranges before
    // this returns. ApplyZoom reads Origin() and sets the bars right afterwards and would
    // otherwise work with the old layout.
    QEvent request(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(this, &request);
    canvas_->update();
}

void TexView::ApplyZoom(int factor, bool fit, std::optional<QPoint> anchor)
{
    factor = std::clamp(factor, kMinZoom, kMaxZoom);
    // The content point under the anchor (a point of the viewport) stays
    // under it.
    if (anchor) {
        // Viewport point plus scrolling gives a canvas point, and less the origin a content point.
        // It must be taken before zoom_ changes, since Origin() depends on it.
        const QPoint before = *anchor + QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value()) - Origin();
        const double cx = double(before.x()) / zoom_;
        const double cy = double(before.y()) / zoom_;
        zoom_ = factor;
        fit_ = fit;
        Relayout();
        const QPoint origin = Origin();
        // With the anchor at 100, scrolling at 50 and origin 0, zoom 2 gives cx = 75. At zoom 4
        // the bar goes to 300 - 100 = 200, which puts texel 75 at 100 again. The bar clamps to its
        // range, so near an edge the point can shift.
        horizontalScrollBar()->setValue(int(cx * factor) + origin.x() - anchor->x());
        verticalScrollBar()->setValue(int(cy * factor) + origin.y() - anchor->y());
    } else {
        // The layout is redone even at the same zoom, because the texture or the level may be what
        // changed; only the signal is saved.
        const bool changed = factor != zoom_ || fit != fit_;
        zoom_ = factor;
        fit_ = fit;
        Relayout();
        if (!changed)
            return;
    }
    emit ViewChanged();
}

void TexView::SetZoom(int factor)
{
    const QPoint centre(viewport()->width() / 2, viewport()->height() / 2);
    ApplyZoom(factor, false, centre);
}

void TexView::FitToWindow()
{
    // maximumViewportSize() is the room without scroll bars, so the chosen factor does not depend
    // on whether they are showing.
    ApplyZoom(FitFactor([this](int f) { return ContentAt(f); }, maximumViewportSize()), true, std::nullopt);
}

void TexView::SetGrid(bool on)
{
    grid_ = on;
    // The grid moves nothing, so new tiles are enough and no Relayout is needed.
    DropTiles();
    canvas_->update();
    emit ViewChanged();
}

void TexView::SetLevel(int level)
{
    // The clamp keeps the index inside the array but does not pass over fillers; StepLevel does
    // that.
    level_ = std::clamp(level, 0, kWalLevels - 1);
    if (fit_)
        ApplyZoom(FitFactor([this](int f) { return ContentAt(f); }, maximumViewportSize()), true, std::nullopt);
    // Needed when not fitting: items_ would otherwise still describe the old level.
    Relayout();
    emit ViewChanged();
}

void TexView::SetAllLevels(bool on)
{
    allLevels_ = on;
    if (fit_)
        ApplyZoom(FitFactor([this](int f) { return ContentAt(f); }, maximumViewportSize()), true, std::nullopt);
    Relayout();
    emit ViewChanged();
}

int TexView::StepLevel(int direction) const
{
    // Passes over fillers but stops at Missing levels. `direction` must not be 0, or k would stay
    // where it is; with nothing found on that side the current level is returned.
    for (int k = level_ + direction; k >= 0 && k < kWalLevels; k += direction)
        if (levels_.levels[size_t(k)].state != WalLevel::State::Filler)
            return k;
    return level_;
}

void TexView::SetHighlight(int index)
{
    // An index outside 0 to 255 means no highlight.
    highlight_ = index >= 0 && index < 256 ? index : -1;
    RebuildImages();
    canvas_->update();
}

std::optional<TexView::Texel> TexView::TexelAt(QPoint canvasPoint) const
{
    const QPoint p = canvasPoint - Origin();
    for (const Item& item : items_) {
        const WalLevel& level = levels_.levels[size_t(item.level)];
        if (!level.HasPicture() || !item.rect.contains(p))
            continue;
        // Cut off at actual size: a texel outside the area is not under the mouse.
        if (!canvas_->rect().contains(canvasPoint))
            return std::nullopt;
        Texel t;
        t.level = item.level;
        // The point is inside the rectangle, so the difference is not negative and the division
        // rounds down: at zoom 4, 30 pixels in is texel 7.
        t.x = (p.x() - item.rect.left()) / zoom_;
        t.y = (p.y() - item.rect.top()) / zoom_;
        t.index = level.pixels[size_t(t.y) * size_t(level.width) + size_t(t.x)];
        return t;
    }
    return std::nullopt;
}

QPoint TexView::CanvasPointOf(int level, int x, int y) const
{
    // The way back from TexelAt: at zoom 4, texel (7, 2) starts 28 right of and 8 below its
    // level's corner. A level that is not laid out gives (-1, -1); x and y are not checked against
    // the level's size.
    for (const Item& item : items_)
        if (item.level == level)
            return Origin() + item.rect.topLeft() + QPoint(x * zoom_, y * zoom_);
    return QPoint(-1, -1);
}

void TexView::PaintCanvas(QPainter& painter, const QRect& area) const
{
    const QPoint origin = Origin();
    const int z = zoom_;
    // The button face only where no level covers the area: under a zoomed
    // texture that fills the window nothing is painted twice.
    QRegion face(area);
    // Missing levels are not taken out of the face: their outline and diagonals leave most of
    // their place uncovered.
    for (const Item& item : items_)
        if (levels_.levels[size_t(item.level)].HasPicture())
            face -= item.rect.translated(origin);
    for (const QRect& r : face)
        painter.fillRect(r, palette().color(QPalette::Button));
    for (const Item& item : items_) {
        const QRect r = item.rect.translated(origin);
        const QRect visible = r & area;
        if (visible.isEmpty())
            continue;
        const WalLevel& level = levels_.levels[size_t(item.level)];
        if (level.state == WalLevel::State::Missing) {
            // A level whose offset points outside the file: its place, crossed out.
            painter.setPen(QPen(palette().color(QPalette::Dark), 0));
            painter.drawRect(r.adjusted(0, 0, -1, -1));
            painter.drawLine(r.topLeft(), r.bottomRight());
            painter.drawLine(r.topRight(), r.bottomLeft());
            continue;
        }
        if (!level.HasPicture())
            continue;
        if (z == 1) {
            painter.drawImage(visible.topLeft(), images_[size_t(item.level)], visible.translated(-r.topLeft()));
            continue;
        }
        // Zoomed: the squares of scaled texels that reach into the area,
        // each copied without scaling.
        const QRect inLevel = visible.translated(-r.topLeft());
        // Tiles are counted from the level's own corner, so scrolling keeps them valid. bottom()
        // and right() are the last pixels inside, hence the <=.
        for (int row = inLevel.top() / kTileHeight; row <= inLevel.bottom() / kTileHeight; ++row)
            for (int column = inLevel.left() / kTileWidth; column <= inLevel.right() / kTileWidth; ++column) {
                const QRect tileRect(column * kTileWidth, row * kTileHeight, kTileWidth, kTileHeight);
                // inLevel ends at the level's edge, so the part stays inside an edge tile's
                // shorter image.
                const QRect part = tileRect & inLevel;
                painter.drawImage(part.topLeft() + r.topLeft(), TileOf(item.level, column, row),
                                  part.translated(-tileRect.topLeft()));
            }
    }
}

void TexView::CanvasMouseMoved(QPoint canvasPoint)
{
    std::optional<Texel> now = canvas_->underMouse() || canvas_->rect().contains(canvasPoint) ? TexelAt(canvasPoint)
                                                                                              : std::nullopt;
    // Moves within one texel are silent. The index is compared too, because a new texture can put
    // another index at the same place.
    const bool same = now.has_value() == hovered_.has_value() &&
                      (!now || (now->level == hovered_->level && now->x == hovered_->x && now->y == hovered_->y &&
                                now->index == hovered_->index));
    hovered_ = now;
    if (!same)
        emit HoverChanged();
}

void TexView::CanvasMouseLeft()
{
    if (!hovered_)
        return;
    hovered_.reset();
    emit HoverChanged();
}

void TexView::CanvasDragStarted(QPoint globalPoint)
{
    // Kept in global coordinates, because the canvas itself moves under the mouse as the view
    // scrolls.
    dragFrom_ = globalPoint;
    dragScroll_ = QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
    canvas_->setCursor(Qt::ClosedHandCursor);
}

void TexView::CanvasDragged(QPoint globalPoint)
{
    const QPoint moved = globalPoint - dragFrom_;
    // Counted from the start of the drag and not from the last move, so stops at the end of the
    // range do not add up. A drag of 30 to the right from 100 sets 70.
    horizontalScrollBar()->setValue(dragScroll_.x() - moved.x());
    verticalScrollBar()->setValue(dragScroll_.y() - moved.y());
}

void TexView::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    if (fit_)
        ApplyZoom(FitFactor([this](int f) { return ContentAt(f); }, maximumViewportSize()), true, std::nullopt);
}

void TexView::wheelEvent(QWheelEvent* event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        const int delta = event->angleDelta().y();
        // A purely sideways turn with Ctrl held has a delta of 0: it is accepted below but does
        // not zoom.
        if (delta != 0) {
            const int factor = delta > 0 ? ZoomInFrom(zoom_) : ZoomOutFrom(zoom_);
            // Leaves fit mode, stepping on from the fitted factor, and keeps the point under the
            // mouse in place.
            ApplyZoom(factor, false, event->position().toPoint());
        }
        event->accept();
        return;
    }
    if (IsActualSize()) {
        // Nothing scrolls at actual size, so the event is left to the parent widget.
        event->ignore();
        return;
    }
    QScrollArea::wheelEvent(event);
}
