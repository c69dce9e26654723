/*
 * Runs a modal directory chooser made of a volume selector and an indented list of folders.
 * SetDirectory is the single place where directory_ changes: the selector, a double-click in the
 * list and the text of the caller's field all lead there, and it refuses a path that is not an
 * existing directory before it brings the label, the selector and the list into line. GetDir lends
 * the caller's line edit to the dialog through edit_ while exec runs, so that showing the dialog
 * can start from the field's text, and afterwards writes directory_ back.
 */
#include "meshscope/gamedata/diru.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStorageInfo>
#include <QStyle>


namespace {

constexpr int kItemHeight = 16;
// Each list item carries its full path under this role, because its text is only an indented name
// for display.
constexpr int kPathRole = Qt::UserRole;

// An existing directory as an absolute, cleaned path; empty when `text`
// names none (an empty text never means the current directory).
QString ExistingDirectory(const QString& text)
{
    if (text.isEmpty())
        return {};
    QFileInfo info(text);
    if (!info.exists() || !info.isDir())
        return {};
    // A relative text is taken against the process's current directory; cleanPath then folds the
    // dots, so "/a/b/../c" becomes "/a/c".
    return QDir::cleanPath(info.absoluteFilePath());
}

} // namespace

TDirForm::TDirForm(QWidget* parent) : QDialog(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("TDirForm"));
    setWindowTitle(QStringLiteral("Choose Directory"));
    setFixedSize(258, 328);

    DriveComboBox1 = new QComboBox(this);
    DriveComboBox1->setObjectName(QStringLiteral("DriveComboBox1"));
    DriveComboBox1->setGeometry(8, 8, 241, DriveComboBox1->sizeHint().height());
    DriveComboBox1->setAccessibleName(QStringLiteral("Drive"));

    DirectoryListBox1 = new QListWidget(this);
    DirectoryListBox1->setObjectName(QStringLiteral("DirectoryListBox1"));
    DirectoryListBox1->setGeometry(8, 40, 241, 217);
    DirectoryListBox1->setUniformItemSizes(true);
    DirectoryListBox1->setIconSize(QSize(kItemHeight - 2, kItemHeight - 2));
    DirectoryListBox1->setAccessibleName(windowTitle());

    Label1 = new QLabel(QStringLiteral("Current dir:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(8, 272);
    Label1->adjustSize();

    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(64, 272, width() - 64 - 8, Label1->height());

    BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(88, 296, 75, 25);
    BitBtn1->setDefault(true);

    // activated is sent for the user's choices, also when the same volume is picked again, which
    // takes the list back to that volume's root.
    connect(DriveComboBox1, &QComboBox::activated, this, &TDirForm::DriveComboBox1Change);
    connect(DirectoryListBox1, &QListWidget::itemDoubleClicked, this, &TDirForm::EnterItem);
    // OK is what runs DirectoryListBox1DblClick, which accepts the dialog; a double-click in the
    // list goes to EnterItem and leaves the dialog open.
    connect(BitBtn1, &QPushButton::clicked, this, &TDirForm::DirectoryListBox1DblClick);

    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    FillDrives();
    SetDirectory(QDir::currentPath());
}

void TDirForm::GetDir(QLineEdit* edit)
{
    // Must be set before exec, which shows the dialog: showEvent then calls FormActivate, and that
    // reads the field.
    edit_ = edit;
    exec();
    // The result is not examined: OK and the close box both hand over the folder.
    if (edit)
        edit->setText(directory_);
    edit_ = nullptr;
}

void TDirForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormActivate();
}

void TDirForm::FormActivate()
{
    QLineEdit* field = edit_;
    // Without a field, or with a text that names no directory, the list stays at the folder it
    // had.
    if (!field)
        return;
    QString dir = ExistingDirectory(field->text());
    if (!dir.isEmpty())
        SetDirectory(dir);
}

void TDirForm::DriveComboBox1Change(int index)
{
    // The item's data holds the bare root path; its text may have the volume name in brackets
    // after it.
    QString root = DriveComboBox1->itemData(index).toString();
    SetDirectory(root);
}

void TDirForm::DirectoryListBox1DblClick() { accept(); }

void TDirForm::SetDirectory(const QString& path)
{
    QString dir = ExistingDirectory(path);
    if (dir.isEmpty())
        return;
    directory_ = dir;
    Label2->setText(directory_);
    Label2->setToolTip(directory_);

    // The volume selector follows the list: the volume holding the folder.
    QString root = QStorageInfo(directory_).rootPath();
    // A miss can mean a volume mounted since the last fill, so the volumes are read once more. If
    // the root is still not there, the selector is left as FillDrives made it.
    int at = DriveComboBox1->findData(root);
    if (at < 0) {
        FillDrives();
        at = DriveComboBox1->findData(root);
    }
    if (at >= 0) {
        QSignalBlocker block(DriveComboBox1);
        DriveComboBox1->setCurrentIndex(at);
    }
    FillList();
}

void TDirForm::FillDrives()
{
    QSignalBlocker block(DriveComboBox1);
    DriveComboBox1->clear();
    QStringList seen;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        // One row for each root path: of volumes that report the same root, the first is kept.
        if (!volume.isValid() || !volume.isReady() || seen.contains(volume.rootPath()))
            continue;
        seen << volume.rootPath();
        QString label = volume.rootPath();
        if (!volume.name().isEmpty())
            label += QStringLiteral(" [") + volume.name() + QStringLiteral("]");
        DriveComboBox1->addItem(style()->standardIcon(QStyle::SP_DriveHDIcon), label, volume.rootPath());
    }
}

void TDirForm::FillList()
{
    DirectoryListBox1->clear();
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);

    // The ancestors from the root down to the current folder, then its sub-folders.
    QStringList chain;
    QDir walk(directory_);
    // Prepending turns the walk upwards into top-down order: for /a/b the chain becomes /, /a,
    // /a/b.
    chain.prepend(walk.absolutePath());
    while (walk.cdUp())
        chain.prepend(walk.absolutePath());

    int depth = 0;
    QListWidgetItem* current = nullptr;
    for (const QString& path : chain) {
        QString name = QFileInfo(path).fileName();
        if (name.isEmpty())
            name = path;  // the root
        // Passing the list box to the constructor adds the item to it and gives it ownership. Two
        // spaces a level: for /a/b the rows are indented by 0, 2 and 4, and the sub-folders by 6.
        auto* item = new QListWidgetItem(open, QString(depth * 2, QLatin1Char(' ')) + name, DirectoryListBox1);
        item->setData(kPathRole, path);
        item->setSizeHint(QSize(0, kItemHeight));
        // After the loop this is the last of the chain, which is the row of directory_ itself.
        current = item;
        ++depth;
    }
    const QStringList children =
        QDir(directory_).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
    for (const QString& child : children) {
        auto* item = new QListWidgetItem(closed, QString(depth * 2, QLatin1Char(' ')) + child, DirectoryListBox1);
        item->setData(kPathRole, QDir(directory_).filePath(child));
        item->setSizeHint(QSize(0, kItemHeight));
    }
    if (current) {
        DirectoryListBox1->setCurrentItem(current);
        DirectoryListBox1->scrollToItem(current);
    }
}

void TDirForm::EnterItem(QListWidgetItem* item)
{
    // The path is copied out of the item before SetDirectory runs, because FillList clears the
    // list and deletes the item.
    if (item)
        SetDirectory(item->data(kPathRole).toString());
}
