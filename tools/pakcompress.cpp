/*
 * Packs bytes into the command stream and lays entries out as a package. The encoder walks its
 * input once, greedily: at each position it weighs the run starting there against the best earlier
 * match, and bytes that neither shortens wait as pending literals until a command or the end of
 * input flushes them. The package builder appends the entries' data behind a blank header, which
 * it fills in last, when the directory's place is known.
 */
#include "tools/pakcompress.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

constexpr size_t kMaxLiteral = 64;    // 00-3F: c + 1 bytes
constexpr size_t kMaxRun = 65;        // 40-7F and 80-BF: c - 62 / c - 126
constexpr size_t kMaxCopy = 63;       // C0-FD: c - 190 bytes
constexpr size_t kMaxDistance = 257;  // one byte d, distance d + 2
constexpr size_t kMinDistance = 2;
constexpr size_t kMinCopy = 3;        // a copy of 2 saves nothing over literals
constexpr int kHashBits = 15;
// A slot is reused 512 positions later, so links followed within the 257-byte reach still belong
// to their candidate.
constexpr size_t kWindowRing = 512;   // > kMaxDistance, a power of two
constexpr int kChainDepth = 16;
constexpr size_t kNone = SIZE_MAX;

class Encoder {
public:
    explicit Encoder(std::span<const uint8_t> data)
        : data_(data), head_(size_t(1) << kHashBits, kNone), prev_(kWindowRing, kNone)
    {
        // A run or copy saves at least one byte, which pays for the extra literal header it may
        // cause, so growth stays near one byte per 64.
        out_.reserve(data.size() + data.size() / kMaxLiteral + 16);
    }

    std::vector<uint8_t> Run()
    {
        const size_t n = data_.size();
        size_t i = 0;
        while (i < n) {
            size_t run = RunLength(i);
            size_t copyDistance = 0;
            size_t copy = LongestCopy(i, copyDistance);
            size_t used;
            // A zero run takes one byte, so two zeros already pay: 2 gives 40, 65 gives 7F. A lone
            // zero would give 3E, a literal code, and so joins the literals.
            if (data_[i] == 0 && run >= 2 && run >= copy) {
                FlushLiterals(i);
                out_.push_back(static_cast<uint8_t>(run + 62));
                used = run;
            } else if (run >= 3 && run >= copy) {
                FlushLiterals(i);
                out_.push_back(static_cast<uint8_t>(run + 126));
                out_.push_back(data_[i]);
                used = run;
            } else if (copy >= kMinCopy) {
                FlushLiterals(i);
                out_.push_back(static_cast<uint8_t>(copy + 190));
                out_.push_back(static_cast<uint8_t>(copyDistance - 2));
                used = copy;
            } else {
                used = 1;  // joins the pending literal block
            }
            // Positions inside a run or copy are entered too, so later matches can start there;
            // doing it after the search keeps a position from finding itself.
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
        uint32_t v = uint32_t(data_[i]) | uint32_t(data_[i + 1]) << 8 | uint32_t(data_[i + 2]) << 16;
        return (v * 2654435761u) >> (32 - kHashBits);
    }

    void Insert(size_t i)
    {
        // The hash reads three bytes, so the last two positions are never entered.
        if (i + 2 >= data_.size())
            return;
        uint32_t h = Hash(i);
        prev_[i & (kWindowRing - 1)] = head_[h];
        head_[h] = i;
    }

    size_t LongestCopy(size_t i, size_t& distance) const
    {
        const size_t n = data_.size();
        if (i + 2 >= n)
            return 0;
        const size_t limit = std::min(kMaxCopy, n - i);
        size_t best = 0;
        size_t candidate = head_[Hash(i)];
        for (int depth = 0; depth < kChainDepth && candidate != kNone; ++depth) {
            // Chains run from newest to oldest, so the first candidate out of reach ends the
            // search.
            const size_t d = i - candidate;
            if (d > kMaxDistance)
                break;
            // Distance 1 has no code, as the byte holds d - 2.
            if (d >= kMinDistance) {
                // The decoder copies byte by byte, so a copy may run into the
                // bytes it produces itself: comparing data with data is exact.
                size_t len = 0;
                while (len < limit && data_[candidate + len] == data_[i + len])
                    ++len;
                // Asking for a strictly longer match keeps the nearest of equals. A hash collision
                // may leave a length of 1 or 2 here, which Run turns down.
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
        // 150 pending bytes become blocks of 64, 64 and 22, headed 3F, 3F and 15.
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
    // Newest position for each hash; prev_ links a position, modulo 512, to the one before it with
    // the same hash.
    std::vector<size_t> head_;
    std::vector<size_t> prev_;
    std::vector<uint8_t> out_;
    size_t literalStart_ = 0;
};

void PutLe32(std::vector<uint8_t>& out, size_t at, uint64_t v)
{
    for (int k = 0; k < 4; ++k)
        out[at + size_t(k)] = static_cast<uint8_t>(v >> (8 * k));
}

} // namespace

std::vector<uint8_t> CompressPakData(std::span<const uint8_t> data)
{
    return Encoder(data).Run();
}

std::vector<uint8_t> BuildPakFile(const std::vector<PakFileEntry>& entries)
{
    constexpr size_t kHeader = 12, kEntry = 72, kName = 56;
    std::vector<uint8_t> file(kHeader, 0);
    std::memcpy(file.data(), "PACK", 4);
    std::vector<uint8_t> directory(entries.size() * kEntry, 0);
    for (size_t k = 0; k < entries.size(); ++k) {
        const PakFileEntry& e = entries[k];
        if (e.name.size() > kName)
            throw std::invalid_argument("package entry name longer than 56 bytes: " + e.name);
        const size_t offset = file.size();
        if (e.compressed) {
            auto stream = CompressPakData(e.bytes);
            file.insert(file.end(), stream.begin(), stream.end());
        } else {
            file.insert(file.end(), e.bytes.begin(), e.bytes.end());
        }
        const size_t at = k * kEntry;
        // The directory starts zeroed, so shorter names end in zeros; one of 56 bytes has no
        // terminator.
        std::memcpy(directory.data() + at, e.name.data(), e.name.size());
        PutLe32(directory, at + 56, offset);
        PutLe32(directory, at + 60, e.bytes.size());
        PutLe32(directory, at + 64, file.size() - offset);
        PutLe32(directory, at + 68, e.compressed ? 1 : 0);
    }
    const size_t dirOffset = file.size();
    // Offsets and stored lengths were cut to 32 bits above; this check keeps a file with wrapped
    // ones from being returned.
    if (uint64_t(dirOffset) + directory.size() > UINT32_MAX)
        throw std::invalid_argument("package larger than 4 GiB");
    file.insert(file.end(), directory.begin(), directory.end());
    // A single raw entry of 5 bytes puts the directory at 17, with length 72.
    PutLe32(file, 4, dirOffset);
    PutLe32(file, 8, directory.size());
    return file;
}
