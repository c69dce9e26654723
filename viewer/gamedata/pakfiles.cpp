#include "viewer/gamedata/pakfiles.h"

#include <cstring>
#include <new>

#include "platform/bytereader.h"
#include "platform/fileio.h"
#include "platform/ioerror.h"
#include "platform/paths.h"

namespace {

// One package at a time: the path given to the last OpenPakFile, its header
// and its directory exactly as the header describes it.
struct PakState {
    std::string path;
    PakHeader header;
    std::vector<uint8_t> directory;
};

PakState& State()
{
    static PakState state;
    return state;
}

// Where an entry's bytes come from: a range of the package, or a whole loose
// file lying beside the package.
struct PakEntrySource {
    std::string path;
    bool loose = false;
    uint64_t dataOffset = 0;
    uint32_t compressed = 0;
    uint64_t storedLength = 0;
    uint64_t fileLength = 0;
};

// The folder that holds the package, joined with a game path. A package path
// without a folder lies in the current one, and so does its neighbour.
std::string BesideThePackage(const std::string& pakPath, const std::string& gamePath)
{
    std::string dir = ExtractFileDir(pakPath);
    if (dir.empty())
        return DosPath(gamePath);
    if (dir == "/")
        return dir + DosPath(gamePath);
    return dir + "/" + DosPath(gamePath);
}

// Status 0 with the source of the named entry, or 1 when the loaded
// directory does not list it and no loose file of that name lies beside the package.
int OpenPakEntry(const std::string& gamePath, PakEntrySource& source)
{
    const PakState& s = State();
    PakDirEntry entry{};
    if (FindPakDirEntry(s.directory, gamePath, &entry)) {
        source.path = s.path;
        source.loose = false;
        source.dataOffset = entry.dataOffset;
        source.compressed = entry.compressed;
        source.storedLength = entry.storedLength;
        source.fileLength = entry.fileLength;
        return kPakOk;
    }
    if (LooseLookupAllowed(gamePath)) {
        std::string loose = BesideThePackage(s.path, gamePath);
        if (FileExists(loose)) {
            source.path = loose;
            source.loose = true;
            source.dataOffset = 0;
            source.compressed = 0;
            source.storedLength = 0;
            source.fileLength = FileSizeOf(loose);
            return kPakOk;
        }
    }
    return kPakNotFound;
}

[[noreturn]] void RaiseDamaged() { throw QorError(kDamagedPakEntry); }

std::vector<uint8_t> ZeroedBuffer(uint64_t size)
{
    if (size > SIZE_MAX / 2)
        RaiseOutOfMemory();
    try {
        return std::vector<uint8_t>(static_cast<size_t>(size), 0);
    } catch (const std::bad_alloc&) {
        RaiseOutOfMemory();
    } catch (const std::length_error&) {
        RaiseOutOfMemory();
    }
}

} // namespace

std::string DosPath(const std::string& gamePath) { return gamePath; }

bool LooseLookupAllowed(const std::string& gamePath)
{
    if (!gamePath.empty() && gamePath[0] == '/')
        return false;
    std::string::size_type start = 0;
    while (start <= gamePath.size()) {
        auto slash = gamePath.find('/', start);
        auto end = slash == std::string::npos ? gamePath.size() : slash;
        if (gamePath.compare(start, end - start, "..") == 0)
            return false;
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return true;
}

PakHeader ParsePakHeader(std::span<const uint8_t> bytes)
{
    ByteReader r(bytes);
    PakHeader h;
    r.Read(h.magic, 4);
    h.dirOffset = r.U32();
    h.dirLength = r.U32();
    return h;
}

int OpenPakFile(const std::string& pakPath)
{
    PakState& s = State();
    s.path = pakPath;
    // A directory left loaded from an earlier package must never answer for this one.
    std::vector<uint8_t>().swap(s.directory);
    if (!FileExists(pakPath))
        return kPakNotFound;

    s.header = ParsePakHeader(ReadFileRange(pakPath, 0, kPakHeaderSize));
    int status = std::memcmp(s.header.magic, "PACK", 4) == 0 ? kPakOk : kPakWrongMagic;
    // ReadFileRange checks offset and length against the file size before it
    // allocates, so a header that claims more than the file holds costs nothing.
    s.directory = ReadFileRange(pakPath, s.header.dirOffset, s.header.dirLength);
    return status;
}

bool PakContains(const std::string& gamePath) { return FindPakDirEntry(State().directory, gamePath); }

int ExtractPakEntry(const std::string& gamePath, const std::string& destination)
{
    PakEntrySource source;
    if (OpenPakEntry(gamePath, source) != kPakOk)
        return kPakNotFound;

    // The whole entry is read and decoded in memory first; the destination is
    // written only once every byte is known, and atomically, so a damaged or
    // short package never leaves a half-written file behind.
    std::vector<uint8_t> bytes;
    if (source.loose)
        bytes = ReadFileBytes(source.path);
    else if (source.compressed != 0)
        bytes = DecompressPakData(ReadFileRange(source.path, source.dataOffset, source.storedLength), source.fileLength);
    else
        bytes = ReadFileRange(source.path, source.dataOffset, source.fileLength);
    WriteFileAtomic(destination, bytes);
    return kPakOk;
}

void FreePakDirectory() { std::vector<uint8_t>().swap(State().directory); }

std::vector<uint8_t> DecompressPakData(std::span<const uint8_t> stored, uint64_t fileLength)
{
    // Output not produced by the stream (it may end early) stays zero.
    std::vector<uint8_t> out = ZeroedBuffer(fileLength);
    const uint8_t* in = stored.data();
    const size_t inSize = stored.size();
    uint8_t* dst = out.data();
    const size_t outSize = out.size();
    size_t i = 0;
    size_t j = 0;

    for (;;) {
        if (i >= inSize)
            RaiseDamaged();  // no end command before the stored bytes ran out
        const unsigned c = in[i++];
        if (c <= 0x3F) {
            size_t len = c + 1;
            if (len > inSize - i || len > outSize - j)
                RaiseDamaged();
            std::memcpy(dst + j, in + i, len);
            i += len;
            j += len;
        } else if (c <= 0x7F) {
            size_t len = c - 62;
            if (len > outSize - j)
                RaiseDamaged();
            j += len;  // already zero
        } else if (c <= 0xBF) {
            if (i >= inSize)
                RaiseDamaged();
            uint8_t b = in[i++];
            size_t len = c - 126;
            if (len > outSize - j)
                RaiseDamaged();
            std::memset(dst + j, b, len);
            j += len;
        } else if (c <= 0xFD) {
            if (i >= inSize)
                RaiseDamaged();
            size_t distance = size_t(in[i++]) + 2;
            size_t len = c - 190;
            if (distance > j || len > outSize - j)
                RaiseDamaged();
            const uint8_t* from = dst + j - distance;
            if (distance >= len) {
                std::memcpy(dst + j, from, len);
            } else {
                // A copy closer than its length repeats what it has just written.
                for (size_t k = 0; k < len; ++k)
                    dst[j + k] = from[k];
            }
            j += len;
        } else if (c == 0xFE) {
            continue;
        } else {
            break;
        }
    }
    return out;
}

std::vector<PakDirEntry> ParsePakDirectory(std::span<const uint8_t> dir)
{
    const size_t count = dir.size() / kPakEntrySize;
    std::vector<PakDirEntry> entries;
    entries.reserve(count);
    ByteReader r(dir);
    for (size_t k = 0; k < count; ++k) {
        auto nameBytes = r.Bytes(kPakNameSize);
        const void* zero = std::memchr(nameBytes.data(), 0, kPakNameSize);
        size_t nameLen = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - nameBytes.data()) : kPakNameSize;
        PakDirEntry e{};
        e.name.assign(reinterpret_cast<const char*>(nameBytes.data()), nameLen);
        e.dataOffset = r.U32();
        e.fileLength = r.U32();
        e.storedLength = r.U32();
        e.compressed = r.U32();
        entries.push_back(std::move(e));
    }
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
        const void* zero = std::memchr(p, 0, kPakNameSize);
        size_t nameLen = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - p) : kPakNameSize;
        if (nameLen != gamePath.size() || std::memcmp(p, gamePath.data(), nameLen) != 0)
            continue;
        if (found) {
            found->name = gamePath;
            found->dataOffset = GetU32(p + 56);
            found->fileLength = GetU32(p + 60);
            found->storedLength = GetU32(p + 64);
            found->compressed = GetU32(p + 68);
        }
        return true;
    }
    return false;
}
