// A bounds-checked little-endian reader over a byte buffer. Every read checks
// its length first and raises "Read beyond end of file" rather than reading
// past the end.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "platform/ioerror.h"

class ByteReader {
public:
    explicit ByteReader(std::span<const uint8_t> bytes, uint64_t pos = 0) : bytes_(bytes), pos_(pos) {}

    uint64_t Pos() const { return pos_; }
    uint64_t Size() const { return bytes_.size(); }
    uint64_t Remaining() const { return pos_ <= bytes_.size() ? bytes_.size() - pos_ : 0; }

    // Moves to an absolute position; a position past the end is refused.
    void Seek(uint64_t pos)
    {
        if (pos > bytes_.size())
            RaiseReadBeyondEnd();
        pos_ = pos;
    }

    void Skip(uint64_t n) { Seek(Need(n) + n); }

    uint8_t U8() { return Bytes(1)[0]; }
    uint16_t U16() { return static_cast<uint16_t>(Le(2)); }
    int16_t I16() { return static_cast<int16_t>(Le(2)); }
    uint32_t U32() { return static_cast<uint32_t>(Le(4)); }
    int32_t I32() { return static_cast<int32_t>(Le(4)); }
    float F32()
    {
        uint32_t bits = U32();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }

    // The next n bytes, without copying.
    std::span<const uint8_t> Bytes(uint64_t n)
    {
        uint64_t at = Need(n);
        pos_ += n;
        return bytes_.subspan(static_cast<size_t>(at), static_cast<size_t>(n));
    }

    void Read(void* dst, uint64_t n)
    {
        auto src = Bytes(n);
        if (n)
            std::memcpy(dst, src.data(), static_cast<size_t>(n));
    }

private:
    // Returns the current position when n more bytes are there.
    uint64_t Need(uint64_t n) const
    {
        if (pos_ > bytes_.size() || n > bytes_.size() - pos_)
            RaiseReadBeyondEnd();
        return pos_;
    }

    uint64_t Le(int n)
    {
        auto b = Bytes(static_cast<uint64_t>(n));
        uint64_t v = 0;
        for (int i = n - 1; i >= 0; --i)
            v = (v << 8) | b[static_cast<size_t>(i)];
        return v;
    }

    std::span<const uint8_t> bytes_;
    uint64_t pos_;
};

// Little-endian writers for building headers in memory.
inline void PutU16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void PutI32(uint8_t* p, int32_t v) { PutU32(p, static_cast<uint32_t>(v)); }
inline uint32_t GetU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline int32_t GetI32(const uint8_t* p) { return static_cast<int32_t>(GetU32(p)); }
