/*
 * Fills a list with the model's frame names and turns the selected line into the frame on show. A
 * click, double click or keyboard move ends in ListBox1DblClick, which stores the row in
 * CurrentFrame and asks for a repaint. This works because line i is frame i.
 */
#include "viewer/shell/frameu.h"

#include <QAction>
#include <QCloseEvent>
#include <QListWidget>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "viewer/shell/modelu.h"
#include "viewer/shell/viewerstate.h"
#include "viewer/shell/windows.h"

namespace {
constexpr int kLineHeight = 13;
}

TFrameForm::TFrameForm(QWidget* parent) : QWidget(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("TFrameForm"));
    setWindowTitle(QStringLiteral("Frame List"));

    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setAccessibleName(QStringLiteral("Frame List"));
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListBox1->setUniformItemSizes(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ListBox1);
    resize(170, 274);

    // A click on the line already selected changes no selection, so this signal is what shows its
    // frame again.
    connect(ListBox1, &QListWidget::itemClicked, this, [this] { ListBox1DblClick(); });
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this] { ListBox1DblClick(); });
    // Arrow keys move the selection without a click.
    connect(ListBox1, &QListWidget::itemSelectionChanged, this, [this] { ListBox1DblClick(); });
}

void TFrameForm::MakeFrameList(const TModel& model)
{
    ClearFrameList();
    if (!model.HasModel())
        return;
    // Blocked while filling, so that new lines cannot change CurrentFrame through the selection
    // signal.
    const QSignalBlocker quiet(ListBox1);
    for (int i = 0; i < model.numFrames; ++i) {
        // Names are the file's bytes; Latin-1 shows every byte as one character.
        const QString name = QString::fromLatin1(FrameName(model, i));
        auto* item = new QListWidgetItem(name);
        item->setSizeHint(QSize(ListBox1->fontMetrics().horizontalAdvance(name) + 6, kLineHeight));
        ListBox1->addItem(item);
    }
}

void TFrameForm::ClearFrameList()
{
    const QSignalBlocker quiet(ListBox1);
    ListBox1->clear();
}

void TFrameForm::ListBox1DblClick()
{
    const QList<QListWidgetItem*> selected = ListBox1->selectedItems();
    if (selected.isEmpty())
        return;
    // Sorting the list would break this, as the row itself is the frame number.
    CurrentFrame = ListBox1->row(selected.first());
    RequestViewRepaint();
}

void TFrameForm::closeEvent(QCloseEvent* event)
{
    // The main window may be absent, and then there is no tick to clear.
    if (TMainForm* main = Windows().mainForm)
        main->Frames1->setChecked(false);
    event->accept();
}
