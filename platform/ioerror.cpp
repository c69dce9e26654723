/*
 * Maps errno values to short message texts and throws failures as QorError, so callers get text
 * rather than a code.
 */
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
    // Codes without their own text keep their number: EFBIG, 27 on Linux, gives "I/O error 27".
    default: {
        std::string text = "I/O error ";
        text += std::to_string(err);
        return text;
    }
    }
}

void RaiseIoError(int err) { throw QorError(IoErrorText(err)); }

void RaiseReadBeyondEnd() { throw QorError(kReadBeyondEnd); }

void RaiseOutOfMemory() { throw QorError(kOutOfMemory); }
