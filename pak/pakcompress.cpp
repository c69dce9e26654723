/*
 * Turns bytes into the command stream of a package entry and lays entries out as a package in
 * memory. The encoder walks the input once and at each position takes a run, a copy of earlier
 * bytes or a literal, using hash chains over three-byte sequences to find copies. Literals are not
 * written at once but gather until another command or the end of the input flushes them. The
 * writer appends each entry's data to the file and its record to a separate directory, which is
 * joined on at the end, when its offset is known.
 */
#include "pak/pakcompress.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

#include "pak/pakformat.h"
#include "platform/bytereader.h"
#include "platform/ioerror.h"

namespace {

constexpr size_t kMaxLiteral = 64;    // 00-3F: c + 1 bytes
constexpr size_t kMaxRun = 65;        // 40-7F and 80-BF: c - 62 / c - 126
constexpr size_t kMaxCopy = 63;       // C0-FD: c - 190 bytes
constexpr size_t kMaxDistance = 257;  // one byte d, distance d + 2
constexpr size_t kMinDistance = 2;
constexpr size_t kMinCopy = 3;        // a copy of 2 saves nothing over literals
constexpr int kMaxHashBits = 15;
constexpr int kMinHashBits = 8;
// A chain is followed only to positions within kMaxDistance, so a ring longer than that still
// holds their links unspoilt by newer positions.
constexpr size_t kWindowRing = 512;   // > kMaxDistance, a power of two
constexpr int kChainDepth = 16;
constexpr uint32_t kNone = UINT32_MAX;

// The match tables, kept between calls: packing a folder of small files
// would otherwise spend more on allocating them than on encoding.
struct MatchTables {
    std::vector<uint32_t> head;
    std::vector<uint32_t> prev;
};

// One set per thread lets threads pack at the same time without locks. Encoders on one thread
// share it, so one must finish before the next is constructed.
MatchTables& Tables()
{
    thread_local MatchTables tables;
    return tables;
}

class Encoder {
public:
    // A small input gets a small table: clearing the large one would cost
    // more than encoding a few hundred bytes.
    explicit Encoder(std::span<const uint8_t> data)
        : data_(data),
          hashBits_(std::clamp(static_cast<int>(std::bit_width(data.size())) - 2, kMinHashBits, kMaxHashBits)),
          head_(Tables().head),
          prev_(Tables().prev)
    {
        // Both tables are reset in full, since they still hold positions from the previous input.
        // The table has 256 heads for 1000 bytes (bit width 10, less 2) and 32768 for 100000
        // bytes.
        head_.assign(size_t(1) << hashBits_, kNone);
        prev_.assign(kWindowRing, kNone);
        // Literals alone cost one control byte per 64 bytes, so 1000 bytes reserve 1031.
        out_.reserve(data.size() + data.size() / kMaxLiteral + 16);
    }

    // Can be called once per encoder, because the output is moved out. Empty input gives just the
    // end command.
    std::vector<uint8_t> Run()
    {
        const size_t n = data_.size();
        size_t i = 0;
        while (i < n) {
            size_t run = RunLength(i);
            size_t copyDistance = 0;
            size_t copy = LongestCopy(i, copyDistance);
            size_t used;
            // A zero run is a single byte, so it pays from two zeros on and wins a tie with a
            // copy. Two zeros give 40 and 65 give 7F.
            if (data_[i] == 0 && run >= 2 && run >= copy) {
                FlushLiterals(i);
                out_.push_back(static_cast<uint8_t>(run + 62));
                used = run;
            } else if (run >= 3 && run >= copy) {
                // Pending literals come before this position in the input, so they must be written
                // before the command.
                FlushLiterals(i);
                // Lengths 3 to 65 become 81 to BF, followed by the repeated byte.
                out_.push_back(static_cast<uint8_t>(run + 126));
                out_.push_back(data_[i]);
                used = run;
            } else if (copy >= kMinCopy) {
                FlushLiterals(i);
                // Lengths 3 to 63 become C1 to FD. The distance byte is two less than the
                // distance, so 2 to 257 fit in 0 to 255.
                out_.push_back(static_cast<uint8_t>(copy + 190));
                out_.push_back(static_cast<uint8_t>(copyDistance - 2));
                used = copy;
            } else {
                used = 1;  // joins the pending literal block
            }
            // Every covered position is entered, not just the first, so later copies can start
            // inside a run or a copy. It happens after the search, so a position never finds
            // itself.
            for (size_t k = 0; k < used; ++k)
                Insert(i + k);
            i += used;
            if (used > 1)
                literalStart_ = i;  // the command covered these bytes
        }
        FlushLiterals(n);
        out_.push_back(0xFF);
        return std::move(out_);
    }

private:
    size_t RunLength(size_t i) const
    {
        const size_t limit = std::min(kMaxRun, data_.size() - i);
        size_t len = 1;
        while (len < limit && data_[i + len] == data_[i])
            ++len;
        return len;
    }

    uint32_t Hash(size_t i) const
    {
        // Reads three bytes, so callers must first make sure that i + 2 lies inside the data.
        uint32_t v = uint32_t(data_[i]) | uint32_t(data_[i + 1]) << 8 | uint32_t(data_[i + 2]) << 16;
        // The top bits of the product are kept, giving an index below the size of the head table.
        return (v * 2654435761u) >> (32 - hashBits_);
    }

    void Insert(size_t i)
    {
        if (i + 2 >= data_.size())
            return;
        uint32_t h = Hash(i);
        // The old head becomes this position's link, so a chain runs from the newest position to
        // the oldest.
        prev_[i & (kWindowRing - 1)] = head_[h];
        head_[h] = static_cast<uint32_t>(i);
    }

    size_t LongestCopy(size_t i, size_t& distance) const
    {
        const size_t n = data_.size();
        if (i + 2 >= n)
            return 0;
        const size_t limit = std::min(kMaxCopy, n - i);
        size_t best = 0;
        uint32_t candidate = head_[Hash(i)];
        for (int depth = 0; depth < kChainDepth && candidate != kNone; ++depth) {
            const size_t d = i - candidate;
            // Positions further along the chain are older still, so none of them can be in reach.
            if (d > kMaxDistance)
                break;
            // Distance 1 cannot be written in the stream; such a candidate is passed over but its
            // chain is still followed.
            if (d >= kMinDistance) {
                // The decoder copies byte by byte, so a copy may run into the
                // bytes it produces itself: comparing data with data is exact.
                size_t len = 0;
                while (len < limit && data_[candidate + len] == data_[i + len])
                    ++len;
                // Only a longer match replaces the best, so among equal lengths the nearest one
                // stays.
                if (len > best) {
                    best = len;
                    distance = d;
                    if (len == limit)
                        break;
                }
            }
            candidate = prev_[candidate & (kWindowRing - 1)];
        }
        return best;
    }

    // Emits data_[literalStart_, end) as literal blocks of at most 64 bytes.
    void FlushLiterals(size_t end)
    {
        // 150 pending bytes become blocks of 64, 64 and 22, with control bytes 3F, 3F and 15.
        while (literalStart_ < end) {
            size_t len = std::min(kMaxLiteral, end - literalStart_);
            out_.push_back(static_cast<uint8_t>(len - 1));
            out_.insert(out_.end(), data_.begin() + static_cast<ptrdiff_t>(literalStart_),
                        data_.begin() + static_cast<ptrdiff_t>(literalStart_ + len));
            literalStart_ += len;
        }
        literalStart_ = end;
    }

    std::span<const uint8_t> data_;
    int hashBits_;
    std::vector<uint32_t>& head_;
    std::vector<uint32_t>& prev_;
    std::vector<uint8_t> out_;
    size_t literalStart_ = 0;
};

} // namespace

std::vector<uint8_t> CompressPakData(std::span<const uint8_t> data)
{
    // Positions are kept in 32 bits, as a package's file lengths are.
    if (data.size() >= kNone)
        throw std::invalid_argument("data of 4 GiB or more cannot be a package entry");
    return Encoder(data).Run();
}

PakWriter::PakWriter() : file_(kPakHeaderSize, 0) { std::memcpy(file_.data(), "PACK", 4); }

void PakWriter::Reserve(uint64_t dataBytes, size_t entries)
{
    const uint64_t total = kPakHeaderSize + dataBytes;
    // Reserving is only a saving, so a total too large for a package is skipped here and the size
    // limit is left to Add().
    if (total <= UINT32_MAX)
        file_.reserve(static_cast<size_t>(total) + entries * kPakEntrySize);
    directory_.reserve(entries * kPakEntrySize);
}

void PakWriter::Add(const std::string& name, std::span<const uint8_t> bytes, PakStorage storage)
{
    if (name.size() > kPakNameSize)
        throw std::invalid_argument("package entry name longer than 56 bytes: " + name);
    if (bytes.size() > UINT32_MAX)
        throw std::invalid_argument("package entry of 4 GiB or more: " + name);
    std::vector<uint8_t> stream;
    bool compressed = storage != PakStorage::Stored;
    if (compressed) {
        stream = CompressPakData(bytes);
        // A stream of equal size is dropped too, as it would save nothing and need decoding.
        if (storage == PakStorage::Smaller && stream.size() >= bytes.size()) {
            compressed = false;
            std::vector<uint8_t>().swap(stream);
        }
    }
    std::span<const uint8_t> data = compressed ? std::span<const uint8_t>(stream) : bytes;
    const uint64_t offset = file_.size();
    // The directory follows the data, and its offset is a 32-bit field too.
    if (offset + data.size() + directory_.size() + kPakEntrySize > UINT32_MAX)
        throw QorError(kPakTooLarge);
    file_.insert(file_.end(), data.begin(), data.end());

    // Zeroed first, so a shorter name is padded with zeros; a name of 56 bytes fills its field
    // with no terminator.
    uint8_t entry[kPakEntrySize] = {};
    std::memcpy(entry, name.data(), name.size());
    PutU32(entry + 56, static_cast<uint32_t>(offset));
    PutU32(entry + 60, static_cast<uint32_t>(bytes.size()));
    PutU32(entry + 64, static_cast<uint32_t>(data.size()));
    PutU32(entry + 68, compressed ? 1 : 0);
    directory_.insert(directory_.end(), entry, entry + kPakEntrySize);
}

std::vector<uint8_t> PakWriter::Finish()
{
    std::vector<uint8_t> file = std::move(file_);
    // Must run before the directory is appended, while the file's size is still the directory's
    // offset.
    PutU32(file.data() + 4, static_cast<uint32_t>(file.size()));
    PutU32(file.data() + 8, static_cast<uint32_t>(directory_.size()));
    file.insert(file.end(), directory_.begin(), directory_.end());
    directory_.clear();
    file_.assign(kPakHeaderSize, 0);
    std::memcpy(file_.data(), "PACK", 4);
    return file;
}

std::vector<uint8_t> BuildPakFile(const std::vector<PakFileEntry>& entries)
{
    PakWriter writer;
    // Sums the unpacked sizes, which is only an estimate for entries that will be compressed.
    uint64_t bytes = 0;
    for (const PakFileEntry& e : entries)
        bytes += e.bytes.size();
    writer.Reserve(bytes, entries.size());
    for (const PakFileEntry& e : entries)
        writer.Add(e.name, e.bytes, e.compressed ? PakStorage::Compressed : PakStorage::Stored);
    return writer.Finish();
}
