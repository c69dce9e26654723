// The one error type of both programs. Every failed file operation and every
// failed allocation raises it with the standard text that the error box shows.
#pragma once

#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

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

// `count` zeroed elements, or the "Out of memory" error: a size that does not
// fit in memory's address range or that the allocator refuses never escapes
// as std::bad_alloc or std::length_error, which the command guard would not
// show with the standard text.
template <typename T = uint8_t>
std::vector<T> AllocateOrRaise(uint64_t count)
{
    if (count > std::vector<T>().max_size())
        RaiseOutOfMemory();
    try {
        return std::vector<T>(static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
        RaiseOutOfMemory();
    } catch (const std::length_error&) {
        RaiseOutOfMemory();
    }
}

// Runs `work`, which allocates as it goes (building a file, a mesh), with a
// failed allocation turned into the "Out of memory" error.
template <typename Work>
auto RaiseOutOfMemoryFrom(Work&& work) -> decltype(work())
{
    try {
        return work();
    } catch (const std::bad_alloc&) {
        RaiseOutOfMemory();
    } catch (const std::length_error&) {
        RaiseOutOfMemory();
    }
}
