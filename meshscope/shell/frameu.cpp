/*
 * Lists the model's frames, all or one sequence at a time, and turns a selection into the global
 * CurrentFrame and a repaint request. MakeFrameList fills Playback.sequences and the combo box in
 * the same order, which SequenceBoxChange relies on to refill the list. firstListed_ ties rows to
 * frame numbers, so it must change together with the list. Signals are blocked during a rebuild,
 * since a selection change would move CurrentFrame.
 */
#include "meshscope/shell/frameu.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "meshscope/model/playback.h"
#include "mvm/sequences.h"
#include "meshscope/model/viewerstate.h"

namespace {
constexpr int kLineHeight = 13;
}

TFrameForm::TFrameForm(QWidget* parent) : QWidget(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("TFrameForm"));
    setWindowTitle(QStringLiteral("Frame List"));

    SequenceBox = new QComboBox(this);
    SequenceBox->setObjectName(QStringLiteral("SequenceBox"));
    SequenceBox->setAccessibleName(QStringLiteral("Sequence"));
    SequenceBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    SequenceBox->addItem(QStringLiteral("All frames"));

    SpeedLabel = new QLabel(this);
    SpeedLabel->setObjectName(QStringLiteral("SpeedLabel"));

    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setAccessibleName(QStringLiteral("Frame List"));
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListBox1->setUniformItemSizes(true);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(2, 2, 4, 2);
    top->addWidget(SequenceBox, 1);
    top->addWidget(SpeedLabel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(top);
    layout->addWidget(ListBox1, 1);
    resize(170, 274);
    ShowSpeed(Playback.speed);

    // Clicking the row already selected changes no selection, so this signal is what returns the
    // view to that frame. A click may run the handler twice, which just sets the same frame again.
    connect(ListBox1, &QListWidget::itemClicked, this, [this] { ListBox1DblClick(); });
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this] { ListBox1DblClick(); });
    // Arrow keys move the selection without a click.
    connect(ListBox1, &QListWidget::itemSelectionChanged, this, [this] { ListBox1DblClick(); });
    connect(SequenceBox, &QComboBox::activated, this, [this](int index) { SequenceBoxChange(index); });
}

// With first 6 and count 6, rows 0 to 5 stand for frames 6 to 11. A count of 0 leaves the list
// empty. CurrentFrame is left alone.
void TFrameForm::FillList(const TModel& model, int32_t first, int32_t count)
{
    const QSignalBlocker quiet(ListBox1);
    ListBox1->clear();
    firstListed_ = first;
    for (int32_t i = first; i < first + count; ++i) {
        // Names are the file's bytes; Latin-1 shows every byte as one character.
        const QString name = QString::fromLatin1(FrameName(model, i));
        auto* item = new QListWidgetItem(name);
        item->setSizeHint(QSize(ListBox1->fontMetrics().horizontalAdvance(name) + 6, kLineHeight));
        ListBox1->addItem(item);
    }
}

// SequenceBoxChange later refills the list from the global Model, so the model passed here must be
// that one.
void TFrameForm::MakeFrameList(const TModel& model)
{
    ClearFrameList();
    if (!model.HasModel())
        return;
    Playback.sequences = SplitSequences(model);
    {
        const QSignalBlocker quiet(SequenceBox);
        for (const FrameSequence& s : Playback.sequences)
            SequenceBox->addItem(QString::fromLatin1(SequenceLabel(s)));
    }
    FillList(model, 0, model.numFrames > 0 ? model.numFrames : 0);
}

void TFrameForm::ClearFrameList()
{
    {
        const QSignalBlocker quiet(ListBox1);
        ListBox1->clear();
    }
    firstListed_ = 0;
    Playback.sequences.clear();
    // chosen is an index into sequences, so the two are reset together; -1 stands for all frames.
    Playback.chosen = -1;
    const QSignalBlocker quiet(SequenceBox);
    SequenceBox->clear();
    SequenceBox->addItem(QStringLiteral("All frames"));
}

void TFrameForm::SequenceBoxChange(int index)
{
    // "All frames" takes entry 0, so size() itself is a valid index: with 3 sequences, 0 to 3 are
    // accepted and 3 means sequences[2].
    if (index < 0 || index > static_cast<int>(Playback.sequences.size()))
        return;
    if (SequenceBox->currentIndex() != index) {
        const QSignalBlocker quiet(SequenceBox);
        SequenceBox->setCurrentIndex(index);
    }
    Playback.chosen = index - 1;
    if (index == 0) {
        FillList(Model, 0, Model.HasModel() && Model.numFrames > 0 ? Model.numFrames : 0);
        return;
    }
    const FrameSequence& s = Playback.sequences[static_cast<size_t>(index - 1)];
    FillList(Model, s.first, s.count);
    CurrentFrame = s.first;
    RequestViewRepaint();
}

void TFrameForm::ShowSpeed(int framesPerSecond)
{
    SpeedLabel->setText(QStringLiteral("%1 fps").arg(framesPerSecond));
    // A label's accessible name stands in for its text: it carries the value too.
    SpeedLabel->setAccessibleName(QStringLiteral("Playback speed: ") + SpeedLabel->text());
}

void TFrameForm::ListBox1DblClick()
{
    const QList<QListWidgetItem*> selected = ListBox1->selectedItems();
    if (selected.isEmpty())
        return;
    CurrentFrame = firstListed_ + ListBox1->row(selected.first());
    RequestViewRepaint();
}

void TFrameForm::closeEvent(QCloseEvent* event)
{
    event->accept();
    // Qt hides the window after this handler returns, so a directly connected slot still finds the
    // form visible.
    emit Closed();
}
