// The texture converter: one window; its command line may name a WAL to show
// or ask for a batch conversion.
#include <QApplication>

#include "converter/mainu.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qorwal"));
    TForm1 form(QApplication::arguments().mid(1));
    form.show();
    return app.exec();
}
