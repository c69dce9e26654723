/*
 * Hands error texts to the installed sink, with a fallback that prints each as one line.
 */
#include "platform/notify.h"

#include <cstdio>

#include "platform/seam.h"

namespace {
Seam<void(const std::string&)> sink;
} // namespace

void SetNotifySink(NotifySink function) { sink.Set(std::move(function)); }

void NotifyError(const std::string& text)
{
    sink.Run([](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }, text);
}
