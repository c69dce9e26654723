#include "platform/ioerror.h"

#include <cerrno>

std::string IoErrorText(int err)
{
    switch (err) {
    case ENOENT:
        return "File not found";
    case EACCES:
    case EPERM:
        return "File access denied";
    case ENOSPC:
        return "Disk full";
    default:
        return "I/O error " + std::to_string(err);
    }
}

void RaiseIoError(int err) { throw QorError(IoErrorText(err)); }

void RaiseReadBeyondEnd() { throw QorError(kReadBeyondEnd); }

void RaiseOutOfMemory() { throw QorError(kOutOfMemory); }
