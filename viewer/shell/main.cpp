// meshscope: the model viewer.
#include <QApplication>
#include <clocale>

#include "viewer/shell/modelu.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("meshscope"));
    // Numbers shown to the user (the status bar, the model report) use the
    // user's decimal separator, which the number formatting takes from the
    // C locale.
    std::setlocale(LC_ALL, "");

    TMainForm mainForm;
    mainForm.showMaximized();
    return app.exec();
}
