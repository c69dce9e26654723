/*
 * Funnels errors into one modal box: RunGuarded turns an exception into text, ShowStandardError
 * adds the title, and ShowErrorBox lets the hook stand in for the box.
 */
#include "platform/errorbox.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <exception>
#include <new>

#include "platform/ioerror.h"
#include "platform/seam.h"

namespace {
Seam<void(const QString& title, const QString& text)> messageHook;
} // namespace

void SetMessageHook(MessageHook hook) { messageHook.Set(std::move(hook)); }

void ShowErrorBox(QWidget* parent, const QString& title, const QString& text)
{
    messageHook.Run(
        [parent](const QString& boxTitle, const QString& boxText) {
            QMessageBox box(QMessageBox::Critical, boxTitle, boxText, QMessageBox::Ok, parent);
            // Blocks until the box is dismissed, so a failed RunGuarded returns only after that.
            box.exec();
        },
        title, text);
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
        // bad_alloc derives from std::exception, so this handler must come first for the fixed
        // text to be shown.
        ShowStandardError(parent, QString::fromUtf8(kOutOfMemory));
    } catch (const std::exception& e) {
        ShowStandardError(parent, QString::fromUtf8(e.what()));
    } catch (...) {
        ShowStandardError(parent, QStringLiteral("Unknown error"));
    }
    return false;
}
