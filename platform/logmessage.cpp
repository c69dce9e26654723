/*
 * Routes a logged line to the innermost capture or, with none alive, to the sink; with neither,
 * the line is dropped.
 */
#include "platform/logmessage.h"

#include "platform/seam.h"

namespace {
Seam<void(const std::string&)> sink;
LogCapture* capture = nullptr;
} // namespace

void SetLogSink(LogSink function) { sink.Set(std::move(function)); }

void LogMessage(const std::string& text)
{
    if (capture)
        capture->lines_.push_back(text);
    else
        sink.RunIfInstalled(text);
}

LogCapture::LogCapture() : outer_(capture) { capture = this; }

LogCapture::~LogCapture() { capture = outer_; }
