// Reader for one numbered package file: its directory, lookups and extraction
// (compressed entries are decoded). One package is loaded at a time.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct PakHeader {
    char magic[4] = {};
    uint32_t dirOffset = 0;
    uint32_t dirLength = 0;
};

inline constexpr int kPakEntrySize = 72;
inline constexpr int kPakNameSize = 56;
inline constexpr int kPakHeaderSize = 12;

// Status codes of the package operations.
inline constexpr int kPakOk = 0;
inline constexpr int kPakNotFound = 1;
inline constexpr int kPakWrongMagic = 4;

// The text of the error raised for a compressed entry whose stream is damaged.
inline constexpr const char* kDamagedPakEntry = "Damaged package entry";

// 0 loaded, 1 no file there, 4 magic is not "PACK" (directory loaded anyway).
int OpenPakFile(const std::string& pakPath);
bool PakContains(const std::string& gamePath);
// 0 written, 1 neither listed nor a loose file beside the package.
int ExtractPakEntry(const std::string& gamePath, const std::string& destination);
void FreePakDirectory();

// Game path to host path: identity on this platform.
std::string DosPath(const std::string& gamePath);

// False for a game path that must never be looked up as a loose file: one
// that is absolute or has a ".." component (it could name a file outside the
// data directory). Such a path is found only where a package lists it.
bool LooseLookupAllowed(const std::string& gamePath);

// Decodes a compressed entry into exactly fileLength bytes. A stream that
// would read past its input, write past fileLength or copy from before the
// first output byte raises a QorError ("Damaged package entry").
std::vector<uint8_t> DecompressPakData(std::span<const uint8_t> stored, uint64_t fileLength);

// Parses a directory buffer (testing and fuzzing use this without files).
struct PakDirEntry {
    std::string name;
    uint32_t dataOffset, fileLength, storedLength, compressed;
};
std::vector<PakDirEntry> ParsePakDirectory(std::span<const uint8_t> dir);

// The search step on a directory buffer: the first entry named exactly
// gamePath, or false. PakContains runs it on the loaded directory.
bool FindPakDirEntry(std::span<const uint8_t> dir, const std::string& gamePath, PakDirEntry* found = nullptr);

// The header as read from the first 12 bytes of a package.
PakHeader ParsePakHeader(std::span<const uint8_t> bytes);
