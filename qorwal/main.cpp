// The texture converter: one window; its command line may name a WAL to show
// or ask for a batch conversion. The windowless forms (--no-window,
// --to-png, --help, --version) run before any Qt application object exists,
// so they need no display server.
#include <QApplication>
#include <QFile>
#include <iostream>

#include "qorwal/cmdline.h"
#include "qorwal/mainu.h"

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const QorwalCommand command = ParseQorwalCommand(args);
    if (command.action != QorwalCommand::Action::Window)
        return RunWithoutWindow(command, std::cout, std::cerr);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qorwal"));
    // Qt takes its own options (-platform, -style ...) out of the arguments;
    // what it leaves is read again for ours.
    std::vector<std::string> left;
    for (const QString& arg : QApplication::arguments().mid(1))
        left.push_back(QFile::encodeName(arg).toStdString());
    const QorwalCommand windowed = ParseQorwalCommand(left);
    if (windowed.action != QorwalCommand::Action::Window)
        return RunWithoutWindow(windowed, std::cout, std::cerr);
    QStringList rest;
    for (const std::string& arg : windowed.rest)
        rest << QFile::decodeName(QByteArray::fromStdString(arg));
    TForm1 form(rest);
    if (windowed.jobs)
        form.BatchJobs = windowed.jobs;
    form.show();
    return app.exec();
}
