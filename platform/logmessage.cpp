#include "platform/logmessage.h"

#include "platform/seam.h"

namespace {
Seam<void(const std::string&)> sink;
} // namespace

void SetLogSink(LogSink function) { sink.Set(std::move(function)); }

void LogMessage(const std::string& text) { sink.RunIfInstalled(text); }
