#include "platform/errorbox.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <exception>
#include <new>

#include "platform/ioerror.h"

namespace {
MessageHook& Hook()
{
    static MessageHook hook;
    return hook;
}
} // namespace

void SetMessageHook(MessageHook hook) { Hook() = std::move(hook); }

void ShowErrorBox(QWidget* parent, const QString& title, const QString& text)
{
    if (Hook()) {
        Hook()(title, text);
        return;
    }
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, parent);
    box.exec();
}

void ShowStandardError(QWidget* parent, const QString& text)
{
    ShowErrorBox(parent, QCoreApplication::applicationName(), text);
}

bool RunGuarded(QWidget* parent, const std::function<void()>& command)
{
    try {
        command();
        return true;
    } catch (const std::bad_alloc&) {
        ShowStandardError(parent, QString::fromUtf8(kOutOfMemory));
    } catch (const std::exception& e) {
        ShowStandardError(parent, QString::fromUtf8(e.what()));
    } catch (...) {
        ShowStandardError(parent, QStringLiteral("Unknown error"));
    }
    return false;
}
