#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qorwal"));
    QWidget w;
    w.setWindowTitle(QStringLiteral("QorWAL"));
    w.show();
    return app.exec();
}
