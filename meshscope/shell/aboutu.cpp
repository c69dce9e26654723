/*
 * Builds a small fixed-size dialog with an icon, product name, version and read-only note, which
 * OK closes through QDialog::accept. The widgets are children of the dialog, which deletes them,
 * so the public pointers stay valid as long as it lives. The constructor lays them out once;
 * showEvent places the window.
 */
#include "meshscope/shell/aboutu.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include "platform/version.h"

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TAboutBox"));
    setWindowTitle(QStringLiteral("About"));

    ProgramIcon = new QLabel(this);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    ProgramIcon->setAccessibleName(QStringLiteral("Program icon"));
    QIcon icon = QApplication::windowIcon();
    // The application icon is null when none was set; the style's computer icon then keeps the
    // label from being blank.
    if (icon.isNull())
        icon = style()->standardIcon(QStyle::SP_ComputerIcon);
    ProgramIcon->setPixmap(icon.pixmap(32, 32));

    ProductName = new QLabel(QStringLiteral("Qorvane model viewer"), this);
    ProductName->setObjectName(QStringLiteral("ProductName"));
    // The build's one version, as --version and the package give it.
    Version = new QLabel(QStringLiteral("Version ") + QString::fromLatin1(QorVersion()), this);
    Version->setObjectName(QStringLiteral("Version"));

    Comments = new QPlainTextEdit(this);
    Comments->setObjectName(QStringLiteral("Comments"));
    Comments->setAccessibleName(QStringLiteral("Notes"));
    Comments->setReadOnly(true);
    Comments->setPlainText(QStringLiteral("Notes:\n"
                                          "Make sure you set your qorvane data directory \n"
                                          "correctly in the options/more menu option."));

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    auto* grid = new QGridLayout(this);
    grid->addWidget(ProgramIcon, 0, 0, 2, 1, Qt::AlignTop);
    grid->addWidget(ProductName, 0, 1);
    grid->addWidget(Version, 1, 1);
    grid->addWidget(Comments, 2, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKButton);
    buttons->addStretch();
    grid->addLayout(buttons, 3, 0, 1, 2);

    setFixedSize(340, 230);
}

void TAboutBox::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (QScreen* screen = this->screen()) {
        // The frame rectangle includes the title bar and borders, and move() places a window by
        // its frame's corner, so the two agree. A 340 by 260 frame in an available area of 1920 by
        // 1040 at the origin lands at 790, 390.
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}
