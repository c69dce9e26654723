#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <string>

#include "mvm/models.h"

class QFileDialog;
class QListWidget;
class QPushButton;

// "Skin List".
class TSkinForm : public QWidget {
    Q_OBJECT

public:
    explicit TSkinForm(QWidget* parent = nullptr);
    void MakeSkinList(const TModel& model);
    // Line `row` shows the custom picture `fileName` that its slot holds.
    void ShowCustomSkin(int row, const std::string& fileName);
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

signals:
    // The user closed the window (the main window unticks "View" > "Skins").
    void Closed();

protected:
    // Closing hides the window.
    void closeEvent(QCloseEvent* event) override;

private:
    int SelectedRow() const;
};

// The "Load" button's file choice: the chosen path, or "" when cancelled. The
// default runs OpenDialog1; tests replace it (an empty function restores it).
using SkinOpenDialogFn = std::function<QString(TSkinForm& form)>;
void SetSkinOpenDialogHook(SkinOpenDialogFn hook);
