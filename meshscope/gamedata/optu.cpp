/*
 * Keeps the data directory in an editable field and makes that field the source which the
 * game-file lookups ask. The constructor builds the window and registers a callback that reads the
 * field's text, so an edit counts at once, without OK. The "..." button hands the same field to
 * the directory chooser, which fills it.
 */
#include "meshscope/gamedata/optu.h"

#include <QGuiApplication>
#include <algorithm>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include "meshscope/gamedata/diru.h"
#include "meshscope/gamedata/qorwals.h"

TOptionsForm::TOptionsForm(QWidget* parent) : QDialog(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("TOptionsForm"));
    setWindowTitle(QStringLiteral("Options"));
    setFixedSize(344, 82);

    Label1 = new QLabel(QStringLiteral("Qorvana data directory:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(8, 16);
    Label1->adjustSize();
    // The label has 116 pixels before the field. A wider system font would
    // run it under the field, so then it wraps and sits centred beside it.
    if (Label1->width() > 112) {
        Label1->setWordWrap(true);
        Label1->resize(112, Label1->heightForWidth(112));
        // The field's middle is at about y 18: a label 30 pixels high starts at 3, and max keeps
        // one higher than 36 from starting above the window.
        Label1->move(8, std::max(0, 18 - Label1->height() / 2));
    }

    QorPath = new QLineEdit(QStringLiteral("D:\\Qorvane Demo\\data"), this);
    QorPath->setObjectName(QStringLiteral("QorPath"));
    QorPath->setGeometry(124, 8, 189, 21);
    QorPath->setAccessibleName(Label1->text());
    Label1->setBuddy(QorPath);

    Button1 = new QPushButton(QStringLiteral("..."), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(320, 8, 21, 21);
    // Push buttons in a QDialog are auto-default unless told otherwise; this one would take over
    // Return from OK while it has the focus.
    Button1->setAutoDefault(false);
    Button1->setAccessibleDescription(QStringLiteral("Choose Directory"));
    connect(Button1, &QPushButton::clicked, this, &TOptionsForm::Button1Click);

    BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(8, 48, 75, 25);
    BitBtn1->setDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);

    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // Whatever the field holds at the moment of a lookup is the data directory.
    QPointer<QLineEdit> field = QorPath;
    // The QPointer becomes null when the field is destroyed, so a later lookup gets an empty
    // string instead of reading a deleted widget.
    SetDataDirSource([field]() { return field ? field->text().toStdString() : std::string(); });
}

void TOptionsForm::Button1Click()
{
    // Set from outside the form; while it is null the button does nothing.
    if (DirChooser)
        DirChooser->GetDir(QorPath);
}
