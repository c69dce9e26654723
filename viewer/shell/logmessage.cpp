/*
 * Passes each log line to one process-wide sink; without a sink, lines are dropped.
 */
#include "viewer/shell/logmessage.h"

namespace {
LogSink& Sink()
{
    static LogSink sink;
    return sink;
}
} // namespace

void SetLogSink(LogSink sink) { Sink() = std::move(sink); }

void LogMessage(const std::string& text)
{
    if (Sink())
        Sink()(text);
}
