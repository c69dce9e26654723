/*
 * Makes the text report of a model and shows it in a tool window. ModelPropertiesText reads the
 * bytes, adds the skin notes and formats the result; the form only takes finished text through
 * ShowText, and tells its owner through OnHidden when it goes out of sight.
 */
#include "meshscope/shell/propertiesu.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "mvm/modelinfo.h"

std::string ModelPropertiesText(std::span<const uint8_t> bytes, const std::vector<SkinOrigin>& origins)
{
    ModelInfo info = ReadModelInfo(bytes);
    // The viewer has slots 0 to 32.
    static const std::string pastTheSlots = "not drawn (past the last slot)";
    // One note is pushed for each skin, in skin order. With 40 skins and 2 origins, skins 0 and 1
    // get the text of their own origin, 2 to 32 that of a default SkinOrigin, and 33 to 39 the
    // fixed note.
    for (size_t i = 0; i < info.skins.size(); ++i)
        info.skinNotes.push_back(i >= size_t(kSkinSlots) ? pastTheSlots
                                                         : SkinOriginText(i < origins.size() ? origins[i] : SkinOrigin{}));
    return ModelInfoText(info);
}

TPropertiesForm::TPropertiesForm(QWidget* parent) : QWidget(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("TPropertiesForm"));
    setWindowTitle(QStringLiteral("Model Properties"));
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setAccessibleName(QStringLiteral("Model Properties"));
    Memo1->setReadOnly(true);
    // Read-only text still takes the keyboard, so it can be selected and
    // copied without the mouse.
    Memo1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    CopyButton = new QPushButton(QStringLiteral("Copy"), this);
    CopyButton->setObjectName(QStringLiteral("CopyButton"));
    CloseButton = new QPushButton(QStringLiteral("Close"), this);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    connect(CopyButton, &QPushButton::clicked, this,
            [this] { QApplication::clipboard()->setText(Memo1->toPlainText()); });
    connect(CloseButton, &QPushButton::clicked, this, &QWidget::close);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(CopyButton);
    buttons->addWidget(CloseButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Memo1, 1);
    layout->addLayout(buttons);
    resize(680, 620);
}

void TPropertiesForm::ShowText(const QString& text)
{
    // Setting the text again would drop the user's selection, so equal text leaves the widget
    // alone.
    if (Memo1->toPlainText() == text)
        return;
    // Read before setPlainText, which goes back to the top; setValue limits the old place to the
    // new range when the text is shorter.
    const int scrolled = Memo1->verticalScrollBar()->value();
    Memo1->setPlainText(text);
    Memo1->verticalScrollBar()->setValue(scrolled);
}

void TPropertiesForm::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Calling an empty std::function throws, and OnHidden may be unset.
    if (OnHidden)
        OnHidden();
}
