/*
 * Turns raw package bytes into header and directory records; parsing and searching both walk the
 * directory in 72-byte steps and read names through one helper, so they agree on where a name
 * ends.
 */
#include "pak/pakformat.h"

#include <cstring>

#include "platform/bytereader.h"

PakHeader ParsePakHeader(std::span<const uint8_t> bytes)
{
    ByteReader r(bytes);
    PakHeader h;
    r.Read(h.magic, 4);
    h.dirOffset = r.U32();
    h.dirLength = r.U32();
    return h;
}

bool HasPakMagic(const PakHeader& header) { return std::memcmp(header.magic, "PACK", 4) == 0; }

std::string_view PakEntryName(const uint8_t* entry)
{
    // A name that fills the field has no zero byte, so the scan must stop at 56; the view returned
    // points into the caller's buffer.
    const void* zero = std::memchr(entry, 0, kPakNameSize);
    size_t length = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - entry) : kPakNameSize;
    return {reinterpret_cast<const char*>(entry), length};
}

PakDirEntry PakEntryAt(const uint8_t* entry)
{
    return PakDirEntry{std::string(PakEntryName(entry)), GetU32(entry + 56), GetU32(entry + 60), GetU32(entry + 64),
                       GetU32(entry + 68)};
}

std::vector<PakDirEntry> ParsePakDirectory(std::span<const uint8_t> dir)
{
    // Division drops a partial entry: 150 bytes give 2 entries, and the last 6 are never read.
    const size_t count = dir.size() / kPakEntrySize;
    std::vector<PakDirEntry> entries;
    entries.reserve(count);
    for (size_t k = 0; k < count; ++k)
        entries.push_back(PakEntryAt(dir.data() + k * kPakEntrySize));
    return entries;
}

bool FindPakDirEntry(std::span<const uint8_t> dir, const std::string& gamePath, PakDirEntry* found)
{
    // A name longer than the field can never match; "a\0b" can't either, as
    // a stored name ends at its first zero byte.
    if (gamePath.size() > kPakNameSize || gamePath.find('\0') != std::string::npos)
        return false;
    const size_t count = dir.size() / kPakEntrySize;
    const uint8_t* p = dir.data();
    for (size_t k = 0; k < count; ++k, p += kPakEntrySize) {
        // Compared in place, without building an entry; among duplicates the first wins, and an
        // empty gamePath matches a name field that starts with zero.
        if (PakEntryName(p) != gamePath)
            continue;
        if (found)
            *found = PakEntryAt(p);
        return true;
    }
    return false;
}
