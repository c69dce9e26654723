// The package file layout: a 12-byte header ("PACK", directory offset,
// directory length), the entries' data, and a directory of 72-byte entries
// (name, data offset, file length, stored length, compression flag), all
// integers 32-bit little-endian. Standard library only.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct PakHeader {
    char magic[4] = {};
    uint32_t dirOffset = 0;
    uint32_t dirLength = 0;
};

inline constexpr int kPakEntrySize = 72;
inline constexpr int kPakNameSize = 56;
inline constexpr int kPakHeaderSize = 12;

struct PakDirEntry {
    std::string name;
    uint32_t dataOffset, fileLength, storedLength, compressed;
};

// The header as read from the first 12 bytes of a package.
PakHeader ParsePakHeader(std::span<const uint8_t> bytes);
bool HasPakMagic(const PakHeader& header);

// The name of the 72-byte directory entry at `entry`: up to its first zero
// byte, or all 56 bytes when it has none.
std::string_view PakEntryName(const uint8_t* entry);
PakDirEntry PakEntryAt(const uint8_t* entry);

// Every whole entry of a directory buffer (a remainder shorter than an entry
// is ignored).
std::vector<PakDirEntry> ParsePakDirectory(std::span<const uint8_t> dir);

// The search step on a directory buffer: the first entry named exactly
// gamePath (bytes, case and slashes as they are), or false.
bool FindPakDirEntry(std::span<const uint8_t> dir, const std::string& gamePath, PakDirEntry* found = nullptr);
