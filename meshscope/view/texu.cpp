/*
 * Draws a model's texture layout as coloured triangle outlines, shows it in a tool window and
 * saves it as a BMP. DrawWireframe turns each triangle's three texture coordinates into pixels and
 * its word 0 into a colour, then hands three lines to DrawWireLine. The window redraws its picture
 * from the shared Model when it is shown, activated or clicked. Saving encodes the picture already
 * held, drawing one first if there is none yet.
 */
#include "meshscope/view/texu.h"

#include <QAction>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <cstdlib>

#include "platform/bytereader.h"
#include "platform/errorbox.h"
#include "platform/filedialog.h"
#include "platform/fileio.h"
#include "platform/seam.h"
#include "meshscope/model/viewerstate.h"

namespace {

Seam<QString(QWidget* parent, const QStringList& nameFilters)> saveDialog;

QString RunSavePictureDialog(QWidget* parent, const QStringList& nameFilters)
{
    QFileDialog dialog(parent);
    PrepareFileDialog(dialog, QStringLiteral("SavePictureDialog1"), QFileDialog::AcceptSave);
    dialog.setNameFilters(nameFilters);
    // No default extension: the name is used as typed.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

} // namespace

QRgb WireColor(int word0)
{
    // Tested while still signed: a cast -1 would become a huge index. Entry 7 is the last one, so
    // 8 falls back to black too.
    if (word0 < 0 || word0 >= static_cast<int>(WireColors.size()))
        return WireColors[0];
    return WireColors[static_cast<size_t>(word0)];
}

QPoint SkinPoint(const TModel& model, int index)
{
    // The section may never be shorter than its count says; both are checked.
    if (index < 0 || index >= TexCoordCount(model))
        return {0, 0};
    const ModelTexCoord st = TexCoordAt(model, index);
    // Not clamped to the picture: a point may lie outside it, and DrawWireLine does the clipping.
    return {st.s, st.t};
}

void DrawWireLine(QImage& picture, QPoint from, QPoint to, QRgb color)
{
    const int w = picture.width();
    const int h = picture.height();
    int x = from.x(), y = from.y();
    const int x1 = to.x(), y1 = to.y();
    // A line that lies wholly on one side of the picture touches no pixel.
    if ((x < 0 && x1 < 0) || (y < 0 && y1 < 0) || (x >= w && x1 >= w) || (y >= h && y1 >= h))
        return;
    const int dx = std::abs(x1 - x), sx = x < x1 ? 1 : -1;
    const int dy = -std::abs(y1 - y), sy = y < y1 ? 1 : -1;
    // Bresenham's error term, with dy kept negative so that one sum serves all slopes. From (0, 0)
    // to (3, 1), dx = 3, dy = -1 and err starts at 2; the pixels set are (0, 0), (1, 0) and (2,
    // 1), and the loop ends on reaching (3, 1) without drawing it.
    int err = dx + dy;
    bool entered = false;
    while (x != x1 || y != y1) {
        // Pixels before the line enters the picture are stepped through, not skipped by
        // arithmetic, so the visible part covers the same pixels as the unclipped line would.
        const bool inside = x >= 0 && x < w && y >= 0 && y < h;
        if (inside) {
            picture.setPixel(x, y, color);
            entered = true;
        } else if (entered) {
            break;  // x and y only move one way: once out, the line stays out
        }
        // Taken once, before either test, because the x step changes err and the y test must still
        // see the old value. Both steps in one round make a diagonal move.
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

void DrawWireframe(QImage& picture, const TModel& model)
{
    if (picture.size() != QSize(kWireSize, kWireSize) || picture.format() != QImage::Format_RGB32)
        picture = QImage(kWireSize, kWireSize, QImage::Format_RGB32);
    // Cleared before the model is checked, so having no model leaves a white picture and not the
    // previous outlines.
    picture.fill(qRgb(255, 255, 255));
    if (!model.HasModel())
        return;
    const int64_t count = TriangleCount(model);
    for (int64_t i = 0; i < count; ++i) {
        const ModelTriangle triangle = TriangleAt(model, i);
        const QRgb pen = WireColor(triangle.word0);
        const QPoint a = SkinPoint(model, triangle.texCoords[0]);
        const QPoint b = SkinPoint(model, triangle.texCoords[1]);
        const QPoint c = SkinPoint(model, triangle.texCoords[2]);
        // The order a-c, c-b, b-a closes the outline: each line leaves out its end pixel, and the
        // next one starts there. Where triangles share pixels, the later triangle's colour stays.
        DrawWireLine(picture, a, c, pen);
        DrawWireLine(picture, c, b, pen);
        DrawWireLine(picture, b, a, pen);
    }
}

std::vector<uint8_t> EncodeBmp24(const QImage& source)
{
    // RGB32 gives four bytes per pixel, which the row loop relies on when it reads scan lines as
    // QRgb.
    const QImage picture = source.convertToFormat(QImage::Format_RGB32);
    const uint32_t width = static_cast<uint32_t>(picture.width());
    const uint32_t height = static_cast<uint32_t>(picture.height());
    // Rounds up to a multiple of 4: a width of 5 needs 15 bytes, and (15 + 3) & ~3 gives 16.
    const uint32_t rowSize = (width * 3 + 3) & ~3u;
    const uint32_t dataSize = rowSize * height;
    constexpr uint32_t kHeaderSize = 14 + 40;

    // Zero-filled, so the header fields not set below and the padding at each row's end are
    // already 0.
    std::vector<uint8_t> out(kHeaderSize + dataSize, 0);
    uint8_t* p = out.data();
    p[0] = 'B';
    p[1] = 'M';
    PutU32(p + 2, kHeaderSize + dataSize);
    PutU32(p + 10, kHeaderSize);
    PutU32(p + 14, 40);
    PutU32(p + 18, width);
    PutU32(p + 22, height);  // positive: bottom row first
    PutU16(p + 26, 1);
    PutU16(p + 28, 24);
    PutU32(p + 34, dataSize);
    PutU32(p + 38, 2835);  // 72 dpi
    PutU32(p + 42, 2835);
    for (uint32_t row = 0; row < height; ++row) {
        const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(static_cast<int>(height - 1 - row)));
        uint8_t* dst = p + kHeaderSize + size_t(row) * rowSize;
        for (uint32_t x = 0; x < width; ++x) {
            // BMP stores a pixel as blue, green, red.
            dst[x * 3 + 0] = static_cast<uint8_t>(qBlue(line[x]));
            dst[x * 3 + 1] = static_cast<uint8_t>(qGreen(line[x]));
            dst[x * 3 + 2] = static_cast<uint8_t>(qRed(line[x]));
        }
    }
    return out;
}

void SetWireSaveDialog(WireSaveDialog dialog) { saveDialog.Set(std::move(dialog)); }

TWireImage::TWireImage(QWidget* parent) : QWidget(parent)
{
    // Qt no longer clears the background first, so paintEvent has to cover the whole widget, with
    // white while there is no picture.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TWireImage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (Picture.isNull())
        painter.fillRect(rect(), Qt::white);
    else
        painter.drawImage(0, 0, Picture);
}

void TWireImage::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && OnClick)
        OnClick();
    QWidget::mousePressEvent(event);
}

TWireForm::TWireForm(QWidget* parent) : QDialog(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("TWireForm"));
    setWindowTitle(QStringLiteral("Skin wireframe"));

    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    File1 = MainMenu1->addMenu(QStringLiteral("File"));
    File1->setObjectName(QStringLiteral("File1"));
    Savewireframe1 = File1->addAction(QStringLiteral("Save wireframe"));
    Savewireframe1->setObjectName(QStringLiteral("Savewireframe1"));
    connect(Savewireframe1, &QAction::triggered, this, &TWireForm::Savewireframe1Click);

    Image1 = new TWireImage(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedSize(kWireSize, kWireSize);
    Image1->setAccessibleName(windowTitle());
    Image1->OnClick = [this]() { FormPaint(); };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(MainMenu1);
    layout->addWidget(Image1);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The size must be settled before the move, since centring subtracts half of the window's own
    // rectangle.
    adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TWireForm::FormPaint()
{
    DrawWireframe(Image1->Picture, Model);
    Image1->update();
}

void TWireForm::FormActivate() { FormPaint(); }

void TWireForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormActivate();
}

void TWireForm::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // The event comes on losing activation as well; only gaining it redraws.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

QStringList TWireForm::SavePictureFilters()
{
    return {QStringLiteral("All (*.bmp *.ico *.emf *.wmf)"), QStringLiteral("Bitmaps (*.bmp)"),
            QStringLiteral("Icons (*.ico)"), QStringLiteral("Enhanced Metafiles (*.emf)"),
            QStringLiteral("Metafiles (*.wmf)")};
}

void TWireForm::Savewireframe1Click()
{
    const QStringList filters = SavePictureFilters();
    const QString path = saveDialog.Run(RunSavePictureDialog, this, filters);
    if (path.isEmpty())
        return;
    RunGuarded(this, [&]() {
        // The picture is null until the first FormPaint, as when saving is triggered before the
        // window was ever shown.
        if (Image1->Picture.isNull())
            FormPaint();
        // BMP data whatever the name's extension says.
        const std::vector<uint8_t> bytes = EncodeBmp24(Image1->Picture);
        WriteFileAtomic(QFile::encodeName(path).toStdString(), bytes);
    });
}
