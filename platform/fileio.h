// File operations that raise the standard I/O errors. Plain std/POSIX, no Qt,
// so the format readers that use them can be tested and fuzzed without a window.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

bool FileExists(const std::string& path);       // a regular file (or anything but a directory)
bool DirectoryExists(const std::string& path);

// Size in bytes; raises the I/O error when the file cannot be examined.
uint64_t FileSizeOf(const std::string& path);

// Reads a whole file. Raises "File not found" etc.
std::vector<uint8_t> ReadFileBytes(const std::string& path);

// Reads exactly `count` bytes at `offset`; raises "Read beyond end of file"
// when the file holds fewer. The size is checked before any allocation.
std::vector<uint8_t> ReadFileRange(const std::string& path, uint64_t offset, uint64_t count);

// Writes a whole file atomically: a temporary file in the same folder is
// written, flushed and renamed over the target, so a failed write never
// destroys the file that was there.
void WriteFileAtomic(const std::string& path, std::span<const uint8_t> bytes);

// Copies src over dst (atomically, as above).
void CopyFileReplace(const std::string& src, const std::string& dst);

// Deletes a file if there is one; a missing file is not an error.
void DeleteFileIfExists(const std::string& path);
