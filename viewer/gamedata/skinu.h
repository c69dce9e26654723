#pragma once

#include <QString>
#include <QWidget>
#include <functional>

#include "viewer/model/models.h"

class QFileDialog;
class QListWidget;
class QPushButton;

// "Skin List". Its construction is the last of start-up and runs LoadSettings.
class TSkinForm : public QWidget {
public:
    explicit TSkinForm(QWidget* parent = nullptr);
    void MakeSkinList(const TModel& model);
    QListWidget* ListBox1 = nullptr;

    QWidget* Panel1 = nullptr;
    QPushButton* BitBtn1 = nullptr;  // "Reset"
    QPushButton* BitBtn2 = nullptr;  // "Load"
    QPushButton* BitBtn3 = nullptr;  // "View"
    QFileDialog* OpenDialog1 = nullptr;

    void ListBox1DblClick();
    void BitBtn2Click();  // Load
    void BitBtn1Click();  // Reset
    void BitBtn3Click();  // View

protected:
    // Closing hides the window and clears the tick of View > Skins.
    void closeEvent(QCloseEvent* event) override;

private:
    int SelectedRow() const;
};

// The "Load" button's file choice: the chosen path, or "" when cancelled. The
// default runs OpenDialog1; tests replace it (an empty function restores it).
using SkinOpenDialogFn = std::function<QString(TSkinForm& form)>;
void SetSkinOpenDialogHook(SkinOpenDialogFn hook);
