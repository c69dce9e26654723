// qorwal's command line: the options that start with "--", and the forms
// that run without a window (no Qt, no display server). What is left after
// the options goes to the window, which reads it as it always has: a WAL to
// show, or "-c", "-e" or "-p" and masks.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "qorwal/batch.h"

struct QorwalCommand {
    enum class Action {
        Window,      // open the window with `rest`
        Help,
        Version,
        Batch,       // --no-window -c | -e | -p MASK...
        ToPng,       // --to-png IN OUT
        UsageError,  // `error` says what is wrong
    };
    Action action = Action::Window;
    std::vector<std::string> rest;  // the arguments after the options
    unsigned jobs = 0;              // --jobs; 0: one per core
    BatchKind kind = BatchKind::WalToBmp;
    std::vector<std::string> masks;
    std::string input, output;      // --to-png
    std::string error;
};

// `args` without the program name.
QorwalCommand ParseQorwalCommand(const std::vector<std::string>& args);

std::string QorwalHelpText();
std::string QorwalVersionText();

// Runs a windowless action (Help, Version, Batch, ToPng, UsageError):
// results on `out`, messages on `err`. Returns the exit status: 0 done,
// 1 a file failed, a batch ended early or a mask matched nothing, 2 a usage
// error.
int RunWithoutWindow(const QorwalCommand& command, std::ostream& out, std::ostream& err);
