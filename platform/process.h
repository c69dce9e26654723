// Starting programs and opening files with their associated application.
// Both take argument lists, never shell strings.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// Starts `program` detached with `args`; false when it could not be started.
bool StartProgram(const QString& program, const QStringList& args);
// Starts the program named `name` that lies beside the running one (the
// viewer starts qorwal so).
bool StartSiblingProgram(const QString& name, const QStringList& args);

enum class OpenResult { Ok, NoApplication, Failed };

// Opens `path` with the default application of its MIME type (xdg-mime,
// then xdg-open, detached).
OpenResult OpenWithAssociatedApp(const QString& path);

// Tests replace the real starts with recorders.
using StartHook = std::function<bool(const QString& program, const QStringList& args)>;
using OpenHook = std::function<OpenResult(const QString& path)>;
void SetStartHook(StartHook hook);
void SetOpenHook(OpenHook hook);
