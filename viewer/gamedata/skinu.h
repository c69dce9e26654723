#pragma once

#include <QWidget>

#include "viewer/model/models.h"

class QListWidget;

// "Skin List". Its construction is the last of start-up and runs LoadSettings.
class TSkinForm : public QWidget {
public:
    explicit TSkinForm(QWidget* parent = nullptr);
    void MakeSkinList(const TModel& model);
    QListWidget* ListBox1 = nullptr;
};
