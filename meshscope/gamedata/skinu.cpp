// The skin list: one line per skin of the model on show, marked "[Pakfile]"
// when a package holds it, else its path in the data directory. Its buttons
// load a custom skin into the selected slot, reload the model's own skins and
// open a skin outside the viewer (the converter for WAL files, the file
// type's application for the rest).
#include "meshscope/gamedata/skinu.h"

#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QIcon>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "platform/errorbox.h"
#include "platform/filedialog.h"
#include "platform/ioerror.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/seam.h"
#include "platform/tempdir.h"
#include "meshscope/gamedata/qorwals.h"
#include "meshscope/gamedata/skins.h"
#include "meshscope/model/viewerstate.h"

namespace {

const char* const kPakMarker = "[Pakfile]";
constexpr int kPakMarkerLength = 9;
constexpr int kItemHeight = 13;
// The raw bytes of a line (a skin name need not be valid UTF-8): the text on
// show is for the eye, this is what View works with.
constexpr int kLineBytesRole = Qt::UserRole;

Seam<QString(TSkinForm& form)> openDialog;

QString ExecOpenDialog(TSkinForm& form)
{
    if (form.OpenDialog1->exec() != QDialog::Accepted)
        return QString();
    const QStringList files = form.OpenDialog1->selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

// Lines 13 pixels high, or as high as the font needs when it is taller.
class FixedHeightDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(std::max(kItemHeight, option.fontMetrics.height()));
        return size;
    }
};

// The buttons' small pictures, drawn here so that the program carries no
// image files. QIcon derives the disabled look from them.
enum class Glyph { Load, Reset, View };

QIcon MakeGlyph(Glyph glyph)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (glyph) {
    case Glyph::Load: {  // an open folder
        p.setPen(QPen(QColor(120, 90, 20), 1));
        p.setBrush(QColor(240, 200, 80));
        p.drawRect(QRectF(1.5, 4.5, 12, 9));
        p.setBrush(QColor(250, 225, 130));
        QPainterPath flap;
        flap.moveTo(1.5, 13.5);
        flap.lineTo(4.5, 7.5);
        flap.lineTo(15.5, 7.5);
        flap.lineTo(13.5, 13.5);
        flap.closeSubpath();
        p.drawPath(flap);
        break;
    }
    case Glyph::Reset: {  // a circular arrow
        p.setPen(QPen(QColor(30, 110, 40), 2));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(3, 3, 10, 10), 90 * 16, 270 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(30, 110, 40));
        QPolygonF head({QPointF(8, 0.5), QPointF(12.5, 3.5), QPointF(8, 6.5)});
        p.drawPolygon(head);
        break;
    }
    case Glyph::View: {  // an eye
        p.setPen(QPen(QColor(30, 60, 140), 1.2));
        p.setBrush(Qt::white);
        QPainterPath eye;
        eye.moveTo(1, 8);
        eye.quadTo(8, 1, 15, 8);
        eye.quadTo(8, 15, 1, 8);
        p.drawPath(eye);
        p.setBrush(QColor(30, 60, 140));
        p.drawEllipse(QPointF(8, 8), 2.5, 2.5);
        break;
    }
    }
    p.end();
    return QIcon(pixmap);
}

QPushButton* MakeButton(QWidget* panel, const char* name, const QString& caption, const QString& hint, int left,
                        Glyph glyph)
{
    auto* button = new QPushButton(MakeGlyph(glyph), caption, panel);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(hint);
    button->setGeometry(left, 1, 75, 25);
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

std::string LookupName(const std::string& skinName)
{
    // Only an exact ".bmp" keeps its name; every other skin is listed by its WAL.
    if (ExtractFileExt(skinName) == ".bmp")
        return skinName;
    return ChangeFileExt(skinName, ".wal");
}

void AddLine(QListWidget* list, const std::string& bytes)
{
    auto* item = new QListWidgetItem(QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())), list);
    item->setData(kLineBytesRole, QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

std::string LineBytes(const QListWidgetItem* item)
{
    return item->data(kLineBytesRole).toByteArray().toStdString();
}

void Message(QWidget* parent, const QString& text) { ShowErrorBox(parent, QStringLiteral("Error"), text); }

// A package that cannot be read lists nothing here, as the skins' own
// lookup passes over a skin it cannot read, so the list is always made.
bool ListedInPakFiles(const std::string& gamePath)
{
    try {
        return InPakFiles(gamePath);
    } catch (const QorError&) {
        return false;
    }
}

} // namespace

void SetSkinOpenDialogHook(SkinOpenDialogFn hook) { openDialog.Set(std::move(hook)); }

TSkinForm::TSkinForm(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("TSkinForm"));
    setWindowTitle(QStringLiteral("Skin List"));
    resize(279, 213);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(27);
    BitBtn2 = MakeButton(Panel1, "BitBtn2", QStringLiteral("Load"), QStringLiteral("Load a custom skin"), 1,
                         Glyph::Load);
    BitBtn1 = MakeButton(Panel1, "BitBtn1", QStringLiteral("Reset"), QStringLiteral("Reload the original skins"),
                         78, Glyph::Reset);
    BitBtn3 = MakeButton(Panel1, "BitBtn3", QStringLiteral("View"), QStringLiteral("Show the skin(only from pack)"),
                         155, Glyph::View);
    layout->addWidget(Panel1);

    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setAccessibleName(QStringLiteral("Skin List"));
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListBox1->setUniformItemSizes(true);
    ListBox1->setItemDelegate(new FixedHeightDelegate(ListBox1));
    layout->addWidget(ListBox1);

    OpenDialog1 = new QFileDialog(this);
    PrepareFileDialog(*OpenDialog1, QStringLiteral("OpenDialog1"), QFileDialog::AcceptOpen);
    OpenDialog1->setNameFilter(QStringLiteral("Textures (*.bmp/*.tga) (*.bmp *.tga)"));

    connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this] { ListBox1DblClick(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { BitBtn2Click(); }); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { BitBtn1Click(); }); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { BitBtn3Click(); }); });
}

void TSkinForm::MakeSkinList(const TModel& model)
{
    ListBox1->clear();
    if (!model.HasModel())
        return;
    const int32_t named = static_cast<int32_t>(model.skins.size() / kSkinNameSize);
    const int32_t count = std::min(model.numSkins, named);
    for (int32_t i = 0; i < count; ++i) {
        const std::string lookup = LookupName(SkinName(model, i));
        AddLine(ListBox1, ListedInPakFiles(lookup) ? kPakMarker + lookup : LoosePath(lookup));
    }
}

int TSkinForm::SelectedRow() const
{
    const QListWidgetItem* item = ListBox1->currentItem();
    return item && item->isSelected() ? ListBox1->row(item) : -1;
}

void TSkinForm::ListBox1DblClick()
{
    // Only the view changes: the other tool windows stay as the user left them.
    const int row = SelectedRow();
    if (row < 0)
        return;
    CurrentSkin = row;
    RequestViewRepaint();
}

void TSkinForm::BitBtn2Click()
{
    const int row = SelectedRow();
    if (row < 0) {
        Message(this, QStringLiteral("Please select a skin first"));
        return;
    }
    const QString path = openDialog.Run(ExecOpenDialog, *this);
    if (path.isEmpty())
        return;
    const std::string fileName = QFile::encodeName(path).toStdString();
    InViewContext([&] { LoadCustomSkin(Model, fileName, row); });
    ShowCustomSkin(row, fileName);
    RequestViewRepaint();
}

void TSkinForm::ShowCustomSkin(int row, const std::string& fileName)
{
    // A line beyond the model's slots got no texture, so it keeps its text.
    QListWidgetItem* item = ListBox1->item(row);
    if (row >= kSkinSlots || !item)
        return;
    item->setText(QFile::decodeName(QByteArray::fromStdString(fileName)));
    item->setData(kLineBytesRole, QByteArray::fromStdString(fileName));
}

void TSkinForm::BitBtn1Click()
{
    if (!Model.HasModel()) {
        Message(this, QStringLiteral("Please load a model"));
        return;
    }
    InViewContext([&] { LoadModelSkins(Model); });
    ListBox1->clear();
    MakeSkinList(Model);
    RequestViewRepaint();
}

void TSkinForm::BitBtn3Click()
{
    const int row = SelectedRow();
    if (row < 0) {
        Message(this, QStringLiteral("Please select a skin"));
        return;
    }
    const std::string line = LineBytes(ListBox1->item(row));
    std::string target = line;
    std::string shownPath = line;
    if (!line.empty() && line[0] == '[') {
        PrivateTempLock lock;  // another viewer writes the same file name
        const std::string gamePath = line.size() > kPakMarkerLength ? line.substr(kPakMarkerLength) : std::string();
        target = TempFilePath("qortemp" + ExtractFileExt(gamePath));
        shownPath = gamePath;
        if (ExtractGameFile(gamePath, target) == 1)
            return;
    }
    const std::string ext = ExtractFileExt(shownPath);
    const QString file = QFile::decodeName(QByteArray::fromStdString(target));
    if (ext == ".wal") {
        if (!StartSiblingProgram(QStringLiteral("qorwal"), {file}))
            Message(this, QStringLiteral("Windows could not launch QorWAL"));
        return;
    }
    switch (OpenWithAssociatedApp(file)) {
    case OpenResult::Ok:
        break;
    case OpenResult::NoApplication:
        Message(this, QStringLiteral("There is no application associated with ") + QString::fromUtf8(ext));
        break;
    case OpenResult::Failed:
        Message(this, QStringLiteral("Error launching file ") + QString::fromUtf8(shownPath));
        break;
    }
}

void TSkinForm::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    emit Closed();
}
