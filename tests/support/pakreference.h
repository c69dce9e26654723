// The package stream decoder written the plain way, one byte at a time, as
// the format describes it: the tests and the fuzz targets hold the real
// decoder, which moves whole blocks, to what this one gives. Header only, so
// that the fuzz build takes it without the test support library.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "pak/pakdecode.h"

// The file-length bytes a stream decodes to, or nothing for a stream the
// decoder must refuse.
inline std::optional<std::vector<uint8_t>> ReferencePakDecode(std::span<const uint8_t> in, uint64_t fileLength)
{
    if (fileLength > MaxDecodedLength(in.size()))
        return std::nullopt;
    std::vector<uint8_t> out(fileLength, 0);
    size_t i = 0, j = 0;
    for (;;) {
        if (i >= in.size())
            return std::nullopt;
        const unsigned c = in[i++];
        if (c == 0xFF)
            return out;
        if (c == 0xFE)
            continue;
        if (c <= 0x3F) {
            for (unsigned k = 0; k <= c; ++k) {
                if (i >= in.size() || j >= out.size())
                    return std::nullopt;
                out[j++] = in[i++];
            }
        } else if (c <= 0x7F) {
            for (unsigned k = 0; k < c - 62; ++k) {
                if (j >= out.size())
                    return std::nullopt;
                out[j++] = 0;
            }
        } else {
            if (i >= in.size())
                return std::nullopt;
            const unsigned b = in[i++];
            const unsigned len = c <= 0xBF ? c - 126 : c - 190;
            for (unsigned k = 0; k < len; ++k) {
                if (j >= out.size() || (c > 0xBF && b + 2 > j))
                    return std::nullopt;
                out[j] = c <= 0xBF ? uint8_t(b) : out[j - b - 2];
                ++j;
            }
        }
    }
}

