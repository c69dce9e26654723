/*
 * Shows a texture's mip levels magnified by whole factors, with scrolling, a pixel grid, a
 * highlighted palette index and the texel under the mouse. SetTexture stores the levels,
 * RebuildImages turns them into coloured images, and Relayout keeps their rectangles for the
 * current zoom in items_. Painting and mouse lookup both use those rectangles shifted by Origin(),
 * so a change of texture, level or zoom has to pass through Relayout or the two work on old
 * places. While fit_ is set, changes of content or window size choose the zoom anew. Listeners
 * learn of changes through ViewChanged and HoverChanged.
 */
#include "converter/texview.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cstring>

namespace {

// Must stay in ascending order, which both step functions rely on. FitFactor tries every whole
// factor, so the zoom may also lie between two steps.
constexpr int kZoomSteps[] = {1, 2, 3, 4, 6, 8, 12, 16};

// The picture's widget inside the scroll area: it hands its paints and its
// mouse to the view.
class TexCanvas : public QWidget {
public:
    explicit TexCanvas(TexView* view) : QWidget(view), view_(view)
    {
        setObjectName(QStringLiteral("Canvas"));
        // Moves are reported without a button held, which the hovered texel depends on.
        setMouseTracking(true);
        // Every paint covers its whole area: no background fill first.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // A Paint function set on the view replaces the drawing; it may call PaintCanvas itself or
        // not.
        QPainter painter(this);
        if (view_->Paint)
            view_->Paint(painter, event->rect());
        else
            view_->PaintCanvas(painter, event->rect());
    }
    // The middle button drags the view; other buttons get the usual handling.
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
        if (event->buttons() & Qt::MiddleButton)
            view_->CanvasDragged(event->globalPosition().toPoint());
        view_->CanvasMouseMoved(event->position().toPoint());
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Takes back the closed hand set by CanvasDragStarted.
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

// Gives the first step above the factor: from 5 it is 6. With no larger step it is kMaxZoom.
int ZoomInFrom(int factor)
{
    for (int step : kZoomSteps)
        if (step > factor)
            return step;
    return kMaxZoom;
}

// Keeps the last step below the factor: from 5 it is 4. With no smaller step it is kMinZoom.
int ZoomOutFrom(int factor)
{
    int found = kMinZoom;
    for (int step : kZoomSteps)
        if (step < factor)
            found = step;
    return found;
}

// Tries factors from the largest down, so the first that fits is the best: a 64 x 64 level in 300
// x 200 gets 3, as 4 would need a height of 256. The size is asked for each factor rather than
// multiplied, because gaps between levels do not grow with the zoom. kMinZoom is returned without
// a test, even if the content is larger than the space.
int FitFactor(const std::function<QSize(int factor)>& contentAt, QSize available)
{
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
    // Channels 0 to 255 end up between 30 and 93: (0 + 120) / 4 is 30 and (255 + 120) / 4 is 93.
    return qRgb(dim(qRed(colour)), dim(qGreen(colour)), dim(qBlue(colour)));
}

TexView::TexView(QWidget* parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    // The canvas grows with the viewport but not below its minimum size. Relayout sets that
    // minimum, and scrolling comes from it.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setBackgroundRole(QPalette::Button);
    canvas_ = new TexCanvas(this);
    setWidget(canvas_);
    Relayout();
}

void TexView::SetTexture(const TFast256& picture, WalLevels levels)
{
    // The levels are taken over first, then level 0 is replaced with the picture itself, so it
    // matches the picture whatever the caller's level 0 held.
    levels_ = std::move(levels);
    hasTexture_ = !picture.Empty();
    palette_ = picture.Palette;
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
    // The level chosen for the last texture may not exist in this one; the view then goes back to
    // level 0.
    if (level_ != 0 && levels_.levels[size_t(level_)].state == WalLevel::State::Filler)
        level_ = 0;
    // Cleared before the images are rebuilt, so a new texture starts in its full colours.
    highlight_ = -1;
    RebuildImages();
    if (fit_)
        ApplyZoom(FitFactor([this](int f) { return ContentAt(f); }, maximumViewportSize()), true, std::nullopt);
    else
        Relayout();
    // The mouse may not have moved, but another texel can now be under it.
    CanvasMouseMoved(canvas_->mapFromGlobal(QCursor::pos()));
    // Sent here in any case, since ApplyZoom without an anchor stays silent when neither zoom nor
    // fit changed.
    emit ViewChanged();
}

void TexView::RebuildImages()
{
    QList<QRgb> colours(256);
    for (int i = 0; i < 256; ++i) {
        const QRgb c = ColourOf(palette_[size_t(i)]);
        // A highlight is baked into the colours: every entry but the chosen one is dimmed, and -1
        // leaves all of them as they are.
        colours[i] = highlight_ < 0 || highlight_ == i ? c : DimmedColour(c);
    }
    for (int k = 0; k < kWalLevels; ++k) {
        const WalLevel& level = levels_.levels[size_t(k)];
        if (!level.HasPicture()) {
            // A null image marks a level without pixels. PaintCanvas makes the same HasPicture()
            // test before it draws an image.
            images_[size_t(k)] = QImage();
            continue;
        }
        QImage indexed(level.width, level.height, QImage::Format_Indexed8);
        indexed.setColorTable(colours);
        for (int y = 0; y < level.height; ++y)
            std::memcpy(indexed.scanLine(y), level.pixels.data() + size_t(y) * size_t(level.width), size_t(level.width));
        // Held as 32-bit colour: the scaled drawing of each paint then needs
        // no conversion.
        images_[size_t(k)] = indexed.convertToFormat(QImage::Format_RGB32);
    }
}

// Rectangles are relative to the content's top left corner, not the canvas; Origin() supplies the
// shift. Nothing in the view changes, so FitFactor can try factors through it freely.
std::vector<TexView::Item> TexView::LayoutAt(int factor) const
{
    std::vector<Item> items;
    if (!hasTexture_)
        return items;
    auto rectOf = [&](int k, int x) {
        const WalLevel& level = levels_.levels[size_t(k)];
        return QRect(x, 0, level.width * factor, level.height * factor);
    };
    if (!allLevels_) {
        items.push_back({level_, rectOf(level_, 0)});
        return items;
    }
    int x = 0;
    for (int k = 0; k < kWalLevels; ++k) {
        // Filler levels take no space, while Missing ones keep their place and are drawn crossed
        // out.
        if (levels_.levels[size_t(k)].state == WalLevel::State::Filler)
            continue;
        items.push_back({k, rectOf(k, x)});
        // QRect::right() is the last column inside, hence the + 1. A level 64 wide at zoom 2
        // covers columns 0 to 127, and the next starts at 128 + kLevelGap.
        x = items.back().rect.right() + 1 + kLevelGap;
    }
    return items;
}

// Without a texture there are no items and the size is 0 x 0.
QSize TexView::ContentAt(int factor) const
{
    QRect bounds;
    for (const Item& item : LayoutAt(factor))
        bounds |= item.rect;
    return bounds.size();
}

// Centres content smaller than the canvas: 192 wide in a canvas of 300 starts at 54. Larger
// content starts at 0 and is scrolled. The result depends on zoom and canvas size, so it must be
// asked again after either changes.
QPoint TexView::Origin() const
{
    if (IsActualSize())
        return QPoint(0, 0);
    const QSize content = ContentAt(zoom_);
    return QPoint(std::max(0, (canvas_->width() - content.width()) / 2),
                  std::max(0, (canvas_->height() - content.height()) / 2));
}

void TexView::Relayout()
{
    items_ = LayoutAt(zoom_);
    const Qt::ScrollBarPolicy policy = IsActualSize() ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded;
    setHorizontalScrollBarPolicy(policy);
    setVerticalScrollBarPolicy(policy);
    // At actual size the canvas is the area itself: a larger picture is cut
    // off at its edge and nothing scrolls, as before there was a zoom.
    canvas_->setMinimumSize(IsActualSize() ? QSize(0, 0) : ContentAt(zoom_));
    // Sent directly so that the scroll area takes up the new minimum size now. ApplyZoom sets the
    // scroll bars right after this, and their old ranges would cut those values off.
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
        // Viewport point plus scroll position is a canvas point; less Origin() it is a content
        // point. This must be worked out before zoom_ changes.
        const QPoint before = *anchor + QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value()) - Origin();
        // Measured in texels and kept as a fraction, so the place within a texel survives the
        // change of zoom.
        const double cx = double(before.x()) / zoom_;
        const double cy = double(before.y()) / zoom_;
        zoom_ = factor;
        fit_ = fit;
        Relayout();
        const QPoint origin = Origin();
        // Going from zoom 2 to 4 with the anchor at 100, scroll 60 and origin 0, cx is 160 / 2 =
        // 80 and the new scroll is 320 - 100 = 220. The scroll bar limits values outside its
        // range.
        horizontalScrollBar()->setValue(int(cx * factor) + origin.x() - anchor->x());
        verticalScrollBar()->setValue(int(cy * factor) + origin.y() - anchor->y());
    } else {
        // The layout is redone even when nothing changed here, because callers also come this way
        // after a change of content. Only the signal depends on a change.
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
    // Zooms about the middle of the viewport. Choosing a factor also ends fitting.
    const QPoint centre(viewport()->width() / 2, viewport()->height() / 2);
    ApplyZoom(factor, false, centre);
}

void TexView::FitToWindow()
{
    // maximumViewportSize() is the space without scroll bars, so bars now on show do not lower the
    // factor. With fit set, later resizes fit again.
    ApplyZoom(FitFactor([this](int f) { return ContentAt(f); }, maximumViewportSize()), true, std::nullopt);
}

void TexView::SetGrid(bool on)
{
    // The grid is drawn over the texels and moves nothing, so a repaint is enough.
    grid_ = on;
    canvas_->update();
    emit ViewChanged();
}

void TexView::SetLevel(int level)
{
    level_ = std::clamp(level, 0, kWalLevels - 1);
    // Another level has another size, so a fitted view needs a new factor.
    if (fit_)
        ApplyZoom(FitFactor([this](int f) { return ContentAt(f); }, maximumViewportSize()), true, std::nullopt);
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

// Looks on in one direction past Filler levels: with level 1 a Filler, a step of 1 from 0 gives 2.
// Missing levels count as stops. With nothing further on, the current level is returned.
// `direction` must not be 0, as the search moves only by it.
int TexView::StepLevel(int direction) const
{
    for (int k = level_ + direction; k >= 0 && k < kWalLevels; k += direction)
        if (levels_.levels[size_t(k)].state != WalLevel::State::Filler)
            return k;
    return level_;
}

void TexView::SetHighlight(int index)
{
    // An index outside 0 to 255 clears the highlight.
    highlight_ = index >= 0 && index < 256 ? index : -1;
    RebuildImages();
    canvas_->update();
}

// Takes a point of the canvas. Gaps, margins and levels without pixels give no texel.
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
        // Whole division drops the place within the texel: at zoom 4, point 110 in a level
        // starting at 100 gives texel 2. The rectangle test above keeps the result within the
        // level.
        t.x = (p.x() - item.rect.left()) / zoom_;
        t.y = (p.y() - item.rect.top()) / zoom_;
        t.index = level.pixels[size_t(t.y) * size_t(level.width) + size_t(t.x)];
        return t;
    }
    return std::nullopt;
}

// The reverse of TexelAt for a texel's top left corner. A level not on show gives (-1, -1); x and
// y are not checked.
QPoint TexView::CanvasPointOf(int level, int x, int y) const
{
    for (const Item& item : items_)
        if (item.level == level)
            return Origin() + item.rect.topLeft() + QPoint(x * zoom_, y * zoom_);
    return QPoint(-1, -1);
}

void TexView::PaintCanvas(QPainter& painter, const QRect& area) const
{
    // Gaps and margins get no other paint, and the canvas has no background fill of its own.
    painter.fillRect(area, palette().color(QPalette::Button));
    const QPoint origin = Origin();
    const int z = zoom_;
    // Gathered over all levels and drawn last, so the grid lies on top and the pen is set once.
    QList<QLine> lines;
    for (const Item& item : items_) {
        const QRect r = item.rect.translated(origin);
        const QRect visible = r & area;
        if (visible.isEmpty())
            continue;
        const WalLevel& level = levels_.levels[size_t(item.level)];
        if (level.state == WalLevel::State::Missing) {
            // A level whose offset points outside the file: its place, crossed out.
            painter.setPen(QPen(palette().color(QPalette::Dark), 0));
            // An outline one pixel wide reaches one past its rectangle's size, so it is drawn one
            // smaller to stay inside.
            painter.drawRect(r.adjusted(0, 0, -1, -1));
            painter.drawLine(r.topLeft(), r.bottomRight());
            painter.drawLine(r.topRight(), r.bottomLeft());
            continue;
        }
        if (!level.HasPicture())
            continue;
        // Only the texels that reach into the area are scaled, each to a
        // z x z square, without smoothing.
        const int sx0 = (visible.left() - r.left()) / z;
        const int sy0 = (visible.top() - r.top()) / z;
        // The end is exclusive while right() is the last pixel inside, hence the + 1. At zoom 16
        // with r starting at 0, visible columns 100 to 199 need texels 6 to 12, so sx0 is 6 and
        // sx1 is 13.
        const int sx1 = (visible.right() - r.left()) / z + 1;
        const int sy1 = (visible.bottom() - r.top()) / z + 1;
        const QRect source(sx0, sy0, sx1 - sx0, sy1 - sy0);
        // Starts and ends on whole texels, so it can reach past the area by up to z - 1 pixels on
        // each side: in that example it covers columns 96 to 207. The painter's clip has to cut
        // off the rest.
        const QRect target(r.left() + sx0 * z, r.top() + sy0 * z, source.width() * z, source.height() * z);
        if (z == 1)
            painter.drawImage(target.topLeft(), images_[size_t(item.level)], source);
        else
            painter.drawImage(target, images_[size_t(item.level)], source);
        if (grid_ && z >= kGridZoom) {
            // Between texels: the first screen column and row of every texel
            // but the first.
            for (int i = std::max(sx0, 1); i < std::min(sx1, level.width); ++i)
                lines.append(QLine(r.left() + i * z, visible.top(), r.left() + i * z, visible.bottom()));
            for (int j = std::max(sy0, 1); j < std::min(sy1, level.height); ++j)
                lines.append(QLine(visible.left(), r.top() + j * z, visible.right(), r.top() + j * z));
        }
    }
    if (!lines.isEmpty()) {
        // Width 0 is a cosmetic pen: one pixel wide under any transformation.
        painter.setPen(QPen(QColor::fromRgb(kGridColour), 0));
        painter.drawLines(lines);
    }
}

void TexView::CanvasMouseMoved(QPoint canvasPoint)
{
    std::optional<Texel> now = canvas_->underMouse() || canvas_->rect().contains(canvasPoint) ? TexelAt(canvasPoint)
                                                                                              : std::nullopt;
    // The index is compared too, since a new texture can put another index at the same texel.
    const bool same = now.has_value() == hovered_.has_value() &&
                      (!now || (now->level == hovered_->level && now->x == hovered_->x && now->y == hovered_->y &&
                                now->index == hovered_->index));
    // Stored before the signal, so listeners already find the new texel.
    hovered_ = now;
    if (!same)
        emit HoverChanged();
}

void TexView::CanvasMouseLeft()
{
    // Without a hovered texel nothing changes, and no signal is sent.
    if (!hovered_)
        return;
    hovered_.reset();
    emit HoverChanged();
}

void TexView::CanvasDragStarted(QPoint globalPoint)
{
    // Global coordinates, because the canvas itself moves under the mouse while it is dragged.
    dragFrom_ = globalPoint;
    dragScroll_ = QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
    canvas_->setCursor(Qt::ClosedHandCursor);
}

void TexView::CanvasDragged(QPoint globalPoint)
{
    // Measured from where the drag began, not from the last move, so nothing adds up when a scroll
    // bar hits its end. A drag 30 to the right from scroll 200 gives 170: the picture follows the
    // hand.
    const QPoint moved = globalPoint - dragFrom_;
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
        // A purely sideways wheel changes no zoom, but the event is still taken.
        if (delta != 0) {
            const int factor = delta > 0 ? ZoomInFrom(zoom_) : ZoomOutFrom(zoom_);
            // Zooms by one step about the mouse, so the texel there stays put as far as scrolling
            // allows. This ends fitting.
            ApplyZoom(factor, false, event->position().toPoint());
        }
        event->accept();
        return;
    }
    // Nothing scrolls at actual size, so the event is left for the parent widget.
    if (IsActualSize()) {
        event->ignore();
        return;
    }
    QScrollArea::wheelEvent(event);
}
