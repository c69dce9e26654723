// Message boxes of both programs, and the guard that every user command runs
// in: an error raised inside a command is shown in the standard error box and
// the program goes on. No exception ever crosses the Qt event loop.
#pragma once

#include <QString>
#include <functional>

class QWidget;

// A box with the critical icon and one OK button.
void ShowErrorBox(QWidget* parent, const QString& title, const QString& text);

// The standard error box for an error that ended a command: its title is the
// application's name, its text the error's text.
void ShowStandardError(QWidget* parent, const QString& text);

// Tests replace the modal boxes with a recorder: the hook receives title and
// text instead of a box being shown. An empty function restores the boxes.
using MessageHook = std::function<void(const QString& title, const QString& text)>;
void SetMessageHook(MessageHook hook);

// Runs a command; any error it raises is shown with ShowStandardError.
// Returns false when the command ended with an error.
bool RunGuarded(QWidget* parent, const std::function<void()>& command);
