// The one error type of both programs. Every failed file operation and every
// failed allocation raises it with the standard text that the error box shows.
#pragma once

#include <stdexcept>
#include <string>

class QorError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "File not found", "File access denied", "Disk full" or "I/O error N".
std::string IoErrorText(int err);

[[noreturn]] void RaiseIoError(int err);
[[noreturn]] void RaiseReadBeyondEnd();   // "Read beyond end of file"
[[noreturn]] void RaiseOutOfMemory();     // "Out of memory"

inline constexpr const char* kReadBeyondEnd = "Read beyond end of file";
inline constexpr const char* kOutOfMemory = "Out of memory";
