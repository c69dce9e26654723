/*
 * Reads package files from disk or from memory through one set of templates, written against the
 * few calls that both kinds of source offer. A directory is parsed whole into raw bytes plus a
 * hash index, and its entries then tell the read and check functions where their data lies. Ranges
 * are tested against the source's size before memory is allocated for them, since lengths come
 * from the package itself. The cache at the end keeps parsed directories by path and compares file
 * stamps to decide whether one can be handed out again.
 */
#include "pak/pakarchive.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <sys/stat.h>

#include "pak/pakdecode.h"
#include "platform/bytereader.h"
#include "platform/fileio.h"
#include "platform/ioerror.h"

namespace {

// How long after its last change a file's stamp is trusted.
constexpr time_t kSettleSeconds = 2;

// A package held in memory, read through the same calls as a file.
class MemoryPackage {
public:
    explicit MemoryPackage(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    uint64_t Size() const { return bytes_.size(); }
    // The range must already have passed RangeFits, because subspan does no checking of its own.
    std::span<const uint8_t> View(uint64_t offset, uint64_t count) const
    {
        return bytes_.subspan(static_cast<size_t>(offset), static_cast<size_t>(count));
    }

private:
    std::span<const uint8_t> bytes_;
};

template <class Source>
bool RangeFits(const Source& file, uint64_t offset, uint64_t length)
{
    // Subtracting after the first test cannot wrap, whereas offset + length could. With a size of
    // 100 and an offset of 90, a length of 10 fits and 11 does not.
    return offset <= file.Size() && length <= file.Size() - offset;
}

std::vector<uint8_t> ReadRange(const InputFile& file, uint64_t offset, uint64_t length)
{
    if (!RangeFits(file, offset, length))
        RaiseReadBeyondEnd();
    auto bytes = AllocateOrRaise(length);
    file.ReadAt(offset, bytes.data(), length);
    return bytes;
}

std::vector<uint8_t> ReadRange(const MemoryPackage& file, uint64_t offset, uint64_t length)
{
    if (!RangeFits(file, offset, length))
        RaiseReadBeyondEnd();
    auto view = file.View(offset, length);
    return std::vector<uint8_t>(view.begin(), view.end());
}

// The stored bytes of a range, read into `buffer` from a file; a package in
// memory needs no copy.
std::span<const uint8_t> StoredBytes(const InputFile& file, uint64_t offset, uint64_t length,
                                     std::vector<uint8_t>& buffer)
{
    // The returned span points into `buffer`, so the caller must keep the buffer alive and
    // unchanged while it uses the span.
    buffer = ReadRange(file, offset, length);
    return buffer;
}

std::span<const uint8_t> StoredBytes(const MemoryPackage& file, uint64_t offset, uint64_t length,
                                     std::vector<uint8_t>&)
{
    return file.View(offset, length);
}

template <class Source>
std::vector<uint8_t> ReadEntry(const Source& file, const PakDirEntry& entry)
{
    // A stored entry is read by its file length; its stored length is not consulted.
    if (entry.compressed == 0)
        return ReadRange(file, entry.dataOffset, entry.fileLength);
    if (!RangeFits(file, entry.dataOffset, entry.storedLength))
        RaiseReadBeyondEnd();
    // DecompressPakData makes this test too, but only once the stored bytes have been read.
    // Testing here spares that read for an impossible length.
    if (entry.fileLength > MaxDecodedLength(entry.storedLength))
        throw QorError(kDamagedPakEntry);
    std::vector<uint8_t> buffer;
    return DecompressPakData(StoredBytes(file, entry.dataOffset, entry.storedLength, buffer), entry.fileLength);
}

// Follows the same steps as ReadEntry but returns the reason as text. It is also stricter: a
// stream that ends early is reported here, while ReadEntry returns such an entry padded with
// zeros. For a stored entry only the range is tested and no data is read.
template <class Source>
std::string CheckEntry(const Source& file, const PakDirEntry& entry)
{
    const uint64_t length = entry.compressed ? entry.storedLength : entry.fileLength;
    if (!RangeFits(file, entry.dataOffset, length))
        return "data past the end of the file";
    if (entry.compressed == 0)
        return {};
    if (entry.fileLength > MaxDecodedLength(entry.storedLength))
        return kDamagedPakEntry;
    try {
        std::vector<uint8_t> buffer;
        const auto stored = StoredBytes(file, entry.dataOffset, entry.storedLength, buffer);
        std::vector<uint8_t> out = AllocateOrRaise(entry.fileLength);
        const size_t produced = DecodePakStream(stored, out);
        if (produced < entry.fileLength)
            return "stream ends after " + std::to_string(produced) + " of " + std::to_string(entry.fileLength) +
                   " bytes";
    } catch (const QorError& e) {
        // An I/O error reading the package is not the entry's fault.
        if (std::strcmp(e.what(), kDamagedPakEntry) != 0)
            throw;
        return kDamagedPakEntry;
    }
    return {};
}

bool operator==(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

} // namespace

// The header has to come first, as it says where the directory lies and how long it is.
PakDirectory::PakDirectory(const InputFile& file)
{
    std::vector<uint8_t> head = ReadRange(file, 0, kPakHeaderSize);
    header_ = ParsePakHeader(head);
    raw_ = ReadRange(file, header_.dirOffset, header_.dirLength);
    Index();
}

PakDirectory::PakDirectory(std::span<const uint8_t> file)
{
    header_ = ParsePakHeader(file);
    ByteReader r(file);
    r.Seek(header_.dirOffset);
    auto dir = r.Bytes(header_.dirLength);
    // Copied, so the directory stays valid after the caller's bytes are gone.
    raw_.assign(dir.begin(), dir.end());
    Index();
}

namespace {

// FNV-1a: names are short and this is cheap enough to run on every lookup.
inline uint32_t NameHash(std::string_view name)
{
    uint32_t h = 2166136261u;
    // Taken as unsigned char so that bytes above 7F hash alike whether or not plain char is
    // signed.
    for (unsigned char c : name)
        h = (h ^ c) * 16777619u;
    return h;
}

} // namespace

void PakDirectory::Index()
{
    const size_t count = size();
    // At least twice as many slots as entries keeps the table half empty or better, so every probe
    // meets an empty slot and ends. For 100 entries the size doubles from 16 to 256, the first
    // power of two that reaches 200.
    size_t slots = 16;
    while (slots < count * 2)
        slots *= 2;
    slots_.assign(slots, 0);
    const size_t mask = slots - 1;
    for (size_t k = 0; k < count; ++k) {
        const std::string_view name = Name(k);
        for (size_t at = NameHash(name) & mask;; at = (at + 1) & mask) {
            if (slots_[at] == 0) {
                slots_[at] = static_cast<uint32_t>(k + 1);
                break;
            }
            if (Name(slots_[at] - 1) == name)
                break;  // the first entry of a name is the one found
        }
    }
}

size_t PakDirectory::Find(std::string_view name) const
{
    // No entry can hold a name longer than its field, so the table need not be probed.
    if (name.size() > kPakNameSize)
        return npos;
    const size_t mask = slots_.size() - 1;
    // Must probe in the same order as Index(). Slots are never emptied one by one, so the first
    // empty slot proves the name absent.
    for (size_t at = NameHash(name) & mask; slots_[at] != 0; at = (at + 1) & mask)
        if (Name(slots_[at] - 1) == name)
            return slots_[at] - 1;
    return npos;
}

std::vector<uint8_t> ReadPakEntry(const InputFile& file, const PakDirEntry& entry) { return ReadEntry(file, entry); }

std::vector<uint8_t> ReadPakEntry(std::span<const uint8_t> file, const PakDirEntry& entry)
{
    return ReadEntry(MemoryPackage(file), entry);
}

std::string CheckPakEntry(const InputFile& file, const PakDirEntry& entry) { return CheckEntry(file, entry); }

std::string CheckPakEntry(std::span<const uint8_t> file, const PakDirEntry& entry)
{
    return CheckEntry(MemoryPackage(file), entry);
}

bool PakFileStamp::operator==(const PakFileStamp& other) const
{
    return device == other.device && inode == other.inode && size == other.size && modified == other.modified &&
           changed == other.changed;
}

namespace {

PakFileStamp StampOf(const struct stat& st)
{
    PakFileStamp stamp;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = static_cast<uint64_t>(st.st_size);
    stamp.modified = st.st_mtim;
    stamp.changed = st.st_ctim;
    return stamp;
}

} // namespace

bool StampPakFile(const std::string& path, PakFileStamp& stamp)
{
    struct stat st {};
    // On failure `stamp` is left as the caller passed it.
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    stamp = StampOf(st);
    return true;
}

std::shared_ptr<const PakDirectory> PakDirectoryCache::Get(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        RaiseIoError(errno);
    return Get(path, StampOf(st));
}

std::shared_ptr<const PakDirectory> PakDirectoryCache::Get(const std::string& path, const PakFileStamp& stamp)
{
    auto it = slots_.find(path);
    if (it != slots_.end() && it->second.settled && it->second.stamp == stamp)
        return it->second.directory;
    // Dropped before the read, so that a read that throws leaves no stale directory behind.
    // Callers that still hold the old directory keep it alive through their own pointer.
    if (it != slots_.end())
        slots_.erase(it);

    // The clock is read before the file, so the time a slow read takes does not count towards the
    // file's age.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // Read after the stamp was taken: a change in between shows in the next stamp.
    auto directory = std::make_shared<const PakDirectory>(InputFile(path));
    ++reads_;
    Slot slot;
    slot.stamp = stamp;
    // Whole seconds are compared: a file modified at second 100 is settled when read at 103, but
    // not at 102. One dated in the future stays unsettled and is read on each call until the clock
    // has passed it.
    slot.settled = stamp.modified.tv_sec + kSettleSeconds < now.tv_sec;
    slot.directory = directory;
    slots_.emplace(path, std::move(slot));
    return directory;
}

void PakDirectoryCache::Clear() { slots_.clear(); }
