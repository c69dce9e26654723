// The decoder of compressed package entries. A stream is a sequence of
// commands, each a control byte c:
//   00-3F  c + 1 literal bytes follow
//   40-7F  c - 62 zero bytes (2 to 65)
//   80-BF  one byte b follows: b repeated c - 126 times (2 to 65)
//   C0-FD  one byte d follows: c - 190 bytes (2 to 63) copied one at a time
//          from d + 2 bytes back in the output, so a short distance repeats
//   FE     nothing
//   FF     end of the stream
// The entry's file length is written whole: output the stream does not
// produce (it may end early) is zero.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

// The text of the error raised for a compressed entry whose stream is damaged.
inline constexpr const char* kDamagedPakEntry = "Damaged package entry";

// The most output one stream byte can give: a zero run of 65 from one byte.
inline constexpr uint64_t kPakMaxExpansion = 65;

// The longest file that a stream of storedLength bytes can decode to. The end
// command gives nothing, so a whole stream gives at most 65 bytes for each
// byte before it.
uint64_t MaxDecodedLength(uint64_t storedLength);

// Decodes a stream into `out` and returns the number of bytes its commands
// produced. The bytes of `out` after them are left undefined (the caller
// fills them). A stream that would read past its input, write past the end
// of `out` or copy from before the first output byte, or that has no end
// command, raises a QorError ("Damaged package entry").
size_t DecodePakStream(std::span<const uint8_t> stored, std::span<uint8_t> out);

// Decodes a compressed entry into exactly fileLength bytes, zero-filled past
// what the stream produces. A fileLength that `stored` cannot possibly give
// is refused ("Damaged package entry") before anything is allocated.
std::vector<uint8_t> DecompressPakData(std::span<const uint8_t> stored, uint64_t fileLength);
