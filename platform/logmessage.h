// LogMessage appends one line to the viewer's message log. The format code
// writes through it without knowing the window: the message log window
// installs itself as the sink when it is created; tests install a recorder.
#pragma once

#include <functional>
#include <string>
#include <vector>

void LogMessage(const std::string& text);

using LogSink = std::function<void(const std::string& line)>;
void SetLogSink(LogSink sink);

// While one lives, the lines logged are kept in it instead of reaching the
// sink: work that reports in a line of its own (a reload) keeps the lines of
// the steps it runs out of the log. The innermost one takes them.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<std::string>& Lines() const { return lines_; }

private:
    friend void LogMessage(const std::string& text);
    std::vector<std::string> lines_;
    LogCapture* outer_ = nullptr;
};
