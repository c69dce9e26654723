// LogMessage appends one line to the viewer's message log. The format code
// writes through it without knowing the window: the message log window
// installs itself as the sink when it is created; tests install a recorder.
#pragma once

#include <functional>
#include <string>

void LogMessage(const std::string& text);

using LogSink = std::function<void(const std::string& line)>;
void SetLogSink(LogSink sink);
