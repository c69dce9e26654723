#include "pak/pakdecode.h"

#include <cstring>
#include <new>

#include "platform/ioerror.h"

namespace {

[[noreturn]] void RaiseDamaged() { throw QorError(kDamagedPakEntry); }

// The fast loop moves whole blocks: a literal, a zero run and a byte run
// are each one block of 80 bytes taken from the stream or from a row of the
// fill table, of which the command keeps its own length and the next command
// overwrites the rest. That spares a branch on the command kind, which a
// mixed stream mispredicts at almost every command. It runs while both
// buffers have a block of room left; the exact loop takes the rest.
constexpr size_t kBlock = 80;
constexpr size_t kWildRead = kBlock + 1;  // the control byte and a block
constexpr size_t kWildWrite = kBlock;     // no command writes further from its start

struct DecodeTables {
    uint8_t outLength[256];
    uint8_t inLength[256];   // the bytes a command takes, its control byte included
    uint8_t valueMask[256];  // 0xFF for a byte run: its byte picks the fill row
    uint8_t fill[256][kBlock];
};

constexpr DecodeTables MakeDecodeTables()
{
    DecodeTables t{};
    for (int c = 0; c < 256; ++c) {
        if (c <= 0x3F) {
            t.outLength[c] = static_cast<uint8_t>(c + 1);
            t.inLength[c] = static_cast<uint8_t>(c + 2);
        } else if (c <= 0x7F) {
            t.outLength[c] = static_cast<uint8_t>(c - 62);
            t.inLength[c] = 1;
        } else if (c <= 0xBF) {
            t.outLength[c] = static_cast<uint8_t>(c - 126);
            t.inLength[c] = 2;
            t.valueMask[c] = 0xFF;
        } else if (c <= 0xFD) {
            t.outLength[c] = static_cast<uint8_t>(c - 190);
            t.inLength[c] = 2;
        } else {
            t.inLength[c] = 1;
        }
        for (size_t k = 0; k < kBlock; ++k)
            t.fill[c][k] = static_cast<uint8_t>(c);
    }
    return t;
}

constexpr DecodeTables kDecode = MakeDecodeTables();

// A copy of len (2 to 63) bytes from distance d (at least 2) behind `op`,
// with the byte-at-a-time meaning of an overlapping copy. It may write up to
// 78 bytes past `op`.
inline void WildCopy(uint8_t* op, size_t d, size_t len)
{
    const uint8_t* from = op - d;
    if (d >= 16) {
        for (size_t k = 0; k < len; k += 16)
            std::memcpy(op + k, from + k, 16);
        return;
    }
    // The output repeats the d bytes before `op`: one 16-byte load of them,
    // stored every d bytes, each store's first d bytes being right.
    uint8_t period[16];
    std::memcpy(period, from, 16);
    for (size_t k = 0; k < len; k += d)
        std::memcpy(op + k, period, 16);
}

} // namespace

uint64_t MaxDecodedLength(uint64_t storedLength)
{
    return storedLength == 0 ? 0 : (storedLength - 1) * kPakMaxExpansion;
}

size_t DecodePakStream(std::span<const uint8_t> stored, std::span<uint8_t> out)
{
    const uint8_t* ip = stored.data();
    const uint8_t* const iend = ip + stored.size();
    uint8_t* const obegin = out.data();
    uint8_t* op = obegin;
    uint8_t* const oend = obegin + out.size();

    // No length checks are needed here: every command reads and writes less
    // than the room the loop condition guarantees.
    while (static_cast<size_t>(iend - ip) >= kWildRead && static_cast<size_t>(oend - op) >= kWildWrite) {
        const unsigned c = ip[0];
        if (c < 0xC0) {
            const uint8_t* src = c < 0x40 ? ip + 1 : kDecode.fill[ip[1] & kDecode.valueMask[c]];
            uint8_t block[kBlock];
            std::memcpy(block, src, kBlock);
            std::memcpy(op, block, kBlock);
            op += kDecode.outLength[c];
            ip += kDecode.inLength[c];
            continue;
        }
        if (c >= 0xFE) {
            if (c == 0xFF)
                return static_cast<size_t>(op - obegin);
            ++ip;
            continue;
        }
        const size_t d = size_t(ip[1]) + 2;
        ip += 2;
        if (d > static_cast<size_t>(op - obegin))
            RaiseDamaged();
        WildCopy(op, d, c - 190);
        op += c - 190;
    }

    for (;;) {
        if (ip >= iend)
            RaiseDamaged();  // no end command before the stored bytes ran out
        const unsigned c = *ip++;
        const size_t room = static_cast<size_t>(oend - op);
        if (c <= 0x3F) {
            const size_t len = c + 1;
            if (len > static_cast<size_t>(iend - ip) || len > room)
                RaiseDamaged();
            std::memcpy(op, ip, len);
            ip += len;
            op += len;
        } else if (c <= 0xBF) {
            uint8_t value = 0;
            size_t len = c - 62;
            if (c >= 0x80) {
                if (ip >= iend)
                    RaiseDamaged();
                value = *ip++;
                len = c - 126;
            }
            if (len > room)
                RaiseDamaged();
            std::memset(op, value, len);
            op += len;
        } else if (c <= 0xFD) {
            if (ip >= iend)
                RaiseDamaged();
            const size_t d = size_t(*ip++) + 2;
            const size_t len = c - 190;
            if (d > static_cast<size_t>(op - obegin) || len > room)
                RaiseDamaged();
            // One byte at a time: a copy closer than its length repeats what it has just written.
            const uint8_t* from = op - d;
            for (size_t k = 0; k < len; ++k)
                op[k] = from[k];
            op += len;
        } else if (c == 0xFF) {
            return static_cast<size_t>(op - obegin);
        }
    }
}

std::vector<uint8_t> DecompressPakData(std::span<const uint8_t> stored, uint64_t fileLength)
{
    if (fileLength > MaxDecodedLength(stored.size()))
        RaiseDamaged();
    std::vector<uint8_t> out = AllocateOrRaise(fileLength);
    const size_t produced = DecodePakStream(stored, out);
    // The fast loop may have left up to a block of scratch past the end of
    // what the stream produced; the rest of the vector is still zero.
    const size_t dirty = std::min(out.size() - produced, kWildWrite);
    if (dirty > 0)
        std::memset(out.data() + produced, 0, dirty);
    return out;
}
