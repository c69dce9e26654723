#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("meshscope"));
    QMainWindow w;
    w.setWindowTitle(QStringLiteral("Qorvane model viewer"));
    w.showMaximized();
    return app.exec();
}
