// Writing package entries out below a folder, as qorpak's extract and the
// viewer's package browser do: every game path becomes folders and a file
// below the folder, and nothing is ever written outside it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Why an entry's name may not be written below a folder (it is empty or
// absolute, or holds a ".." component, a backslash or an empty component),
// or "" when it may.
std::string UnsafeEntryNameReason(std::string_view name);

// Writes `bytes` as root + "/" + name, atomically, making the folders on the
// way. A part of the way that is a symbolic link, or a folder's place taken
// by a file, stops it: extraction never writes through a link. Returns ""
// when written, else the reason it was not; I/O errors are raised. The name
// must have passed UnsafeEntryNameReason.
std::string WriteEntryBelow(const std::string& root, std::string_view name, std::span<const uint8_t> bytes);
