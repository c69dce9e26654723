#include "meshscope/shell/mesu.h"

#include <QAction>
#include <QCloseEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

#include "platform/logmessage.h"

TMessageform::TMessageform(QWidget* parent) : QWidget(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("TMessageform"));
    setWindowTitle(QStringLiteral("Messages"));

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setAccessibleName(QStringLiteral("Messages"));
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Memo1);
    resize(254, 76);

    SetLogSink([this](const std::string& line) { AddLine(QString::fromStdString(line)); });
}

TMessageform::~TMessageform() { SetLogSink({}); }

void TMessageform::AddLine(const QString& text)
{
    // Each line is one block. The document's first block exists from the
    // start, so the first line goes into it rather than after it.
    QTextCursor cursor(Memo1->document());
    cursor.movePosition(QTextCursor::End);
    if (hasLines_ || !Memo1->document()->isEmpty())
        cursor.insertBlock();
    cursor.insertText(text);
    hasLines_ = true;
    // Keep the newest line in sight, as a log should.
    Memo1->setTextCursor(cursor);
    Memo1->ensureCursorVisible();
}

QStringList TMessageform::Lines() const
{
    QStringList lines;
    if (!hasLines_ && Memo1->document()->isEmpty())
        return lines;
    for (QTextBlock block = Memo1->document()->begin(); block.isValid(); block = block.next())
        lines << block.text();
    return lines;
}

void TMessageform::closeEvent(QCloseEvent* event)
{
    event->accept();
    emit Closed();
}
