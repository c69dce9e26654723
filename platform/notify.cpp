#include "platform/notify.h"

#include <cstdio>

namespace {
NotifySink& Sink()
{
    static NotifySink sink;
    return sink;
}
} // namespace

void SetNotifySink(NotifySink sink) { Sink() = std::move(sink); }

void NotifyError(const std::string& text)
{
    if (Sink())
        Sink()(text);
    else
        std::fprintf(stderr, "%s\n", text.c_str());
}
