// "Frame List": the frames of the model on show, by name; choosing a line
// shows that frame. Above the list, a chooser of the model's animation
// sequences and the playback speed.
#pragma once

#include <QWidget>

#include "mvm/models.h"

class QComboBox;
class QLabel;
class QListWidget;

class TFrameForm : public QWidget {
    Q_OBJECT

public:
    explicit TFrameForm(QWidget* parent = nullptr);

    QComboBox* SequenceBox = nullptr;  // "All frames", then one entry per sequence
    QLabel* SpeedLabel = nullptr;      // "15 fps"
    QListWidget* ListBox1 = nullptr;

    // Empties the list, then lists the model's frames (line i = frame i);
    // the chooser offers the model's sequences, "All frames" chosen.
    void MakeFrameList(const TModel& model);
    void ClearFrameList();
    // The list's click, double-click and keyboard moves: shows the selected
    // line's frame; with no line selected nothing happens.
    void ListBox1DblClick();
    // Choosing entry `index` of the chooser (0: "All frames"): the list shows
    // that sequence's frames only, and the view its first frame.
    void SequenceBoxChange(int index);
    void ShowSpeed(int framesPerSecond);

signals:
    // The user closed the window (the main window unticks "View" > "Frames").
    void Closed();

protected:
    // Closing hides the window.
    void closeEvent(QCloseEvent* event) override;

private:
    void FillList(const TModel& model, int32_t first, int32_t count);
    int32_t firstListed_ = 0;  // the frame on line 0
};
