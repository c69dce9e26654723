// The viewer's reader of one numbered package file at a time: open it, ask
// whether it lists a game path, extract one entry to a file, release it.
// Directories come from a cache shared by every caller, so a package that
// has not changed is not read again.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "pak/pakarchive.h"
#include "pak/pakdecode.h"
#include "pak/pakformat.h"

// Status codes of the package operations.
inline constexpr int kPakOk = 0;
inline constexpr int kPakNotFound = 1;
inline constexpr int kPakWrongMagic = 4;

// 0 loaded, 1 no file there, 4 magic is not "PACK" (directory loaded anyway).
int OpenPakFile(const std::string& pakPath);
// The same for a path whose stamp the caller has just taken (StampPakFile
// said a file is there), so that a lookup stats each package once.
int OpenPakFile(const std::string& pakPath, const PakFileStamp& stamp);
bool PakContains(const std::string& gamePath);
// 0 written, 1 neither listed nor a loose file beside the package. The
// destination is a scratch file: replaced atomically, not flushed to disk.
// `written`, when given, receives the bytes that the file was given.
int ExtractPakEntry(const std::string& gamePath, const std::string& destination,
                    std::vector<uint8_t>* written = nullptr);
void FreePakDirectory();

// The directory that OpenPakFile loaded, or none after FreePakDirectory.
std::shared_ptr<const PakDirectory> LoadedPakDirectory();

// The cache of parsed directories behind OpenPakFile.
PakDirectoryCache& PakDirectories();

// Game path to host path: identity on this platform.
std::string DosPath(const std::string& gamePath);

// False for a game path that must never be looked up as a loose file: one
// that is absolute or has a ".." component (it could name a file outside the
// data directory). Such a path is found only where a package lists it.
bool LooseLookupAllowed(const std::string& gamePath);
