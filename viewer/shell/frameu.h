// "Frame List": the frames of the model on show, by name; choosing a line
// shows that frame.
#pragma once

#include <QWidget>

#include "viewer/model/models.h"

class QListWidget;

class TFrameForm : public QWidget {
public:
    explicit TFrameForm(QWidget* parent = nullptr);

    QListWidget* ListBox1 = nullptr;

    // Empties the list, then lists the model's frames (line i = frame i).
    void MakeFrameList(const TModel& model);
    void ClearFrameList();
    // The list's click, double-click and keyboard moves: shows the selected
    // line's frame; with no line selected nothing happens.
    void ListBox1DblClick();

protected:
    // Closing hides the window and unticks "View" > "Frames".
    void closeEvent(QCloseEvent* event) override;
};
