/*
 * Checks DecompressPakData and CompressPakData against each other and against hand-written
 * streams. A stream is a row of commands, each led by one byte that gives its kind and, where it
 * has one, its length: literal blocks, zero runs, byte runs, copies from earlier output, skips and
 * an end command. Table cases fix what each kind means and which streams are refused, and random
 * streams are decoded a second time by ReferencePakDecode. An end command before the file length
 * means zero filling; running past that length, or out of stream, means kDamagedPakEntry.
 */
#include <gtest/gtest.h>

#include <optional>
#include <random>

#include "platform/ioerror.h"
#include "tests/support/pakbuilder.h"
#include "tests/support/pakreference.h"
#include "tests/support/testsupport.h"
#include "pak/pakfiles.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Values wrap at 256: Sequence(257, 1) runs from 1 to 255, then 0, then 1.
Bytes Sequence(size_t n, uint8_t first)
{
    Bytes b(n);
    for (size_t k = 0; k < n; ++k)
        b[k] = static_cast<uint8_t>(first + k);
    return b;
}

// 257 bytes as five literal blocks, so that a copy can reach the furthest distance.
Bytes Literal257()
{
    Bytes s;
    Bytes data = Sequence(257, 1);
    // A literal block holds at most 64 bytes and its command byte is the length less one, so 257
    // bytes become four blocks of 64 (0x3F) and one of 1 (0x00).
    for (size_t at = 0; at < data.size(); at += 64) {
        size_t len = std::min<size_t>(64, data.size() - at);
        s.push_back(static_cast<uint8_t>(len - 1));
        s.insert(s.end(), data.begin() + static_cast<ptrdiff_t>(at), data.begin() + static_cast<ptrdiff_t>(at + len));
    }
    return s;
}

} // namespace

TEST(PakDecode, CommandKinds)
{
    // Lengths follow from the command byte c: c + 1 for a literal block, c - 62 for a zero run, c
    // - 126 for a byte run, c - 190 for a copy, whose next byte is the distance less 2. So 0xC1
    // 0x00 copies 3 bytes from 2 back, and 0xFD 0xFF copies 63 bytes from 257 back.
    struct Case {
        const char* what;
        Bytes stream;
        uint64_t fileLength;
        Bytes expected;
    } cases[] = {
        {"a literal block copies its bytes", {0x02, 0x41, 0x42, 0x43, 0xFF}, 3, {0x41, 0x42, 0x43}},
        {"a zero run of 3", {0x41, 0xFF}, 3, {0, 0, 0}},
        {"a byte run of 3", {0x81, 0x07, 0xFF}, 3, {7, 7, 7}},
        {"the longest literal block", Concat({{0x3F}, Sequence(64, 10), {0xFF}}), 64, Sequence(64, 10)},
        {"the longest zero run", {0x7F, 0xFF}, 65, Bytes(65, 0)},
        {"the longest byte run", {0xBF, 0x09, 0xFF}, 65, Bytes(65, 9)},
        {"an overlapping copy repeats what it writes", {0x01, 0x41, 0x42, 0xC1, 0x00, 0xFF}, 5,
         {0x41, 0x42, 0x41, 0x42, 0x41}},
        {"a copy from three back", {0x02, 0x41, 0x42, 0x43, 0xC0, 0x01, 0xFF}, 5, {0x41, 0x42, 0x43, 0x41, 0x42}},
        {"the longest copy from the furthest distance", Concat({Literal257(), {0xFD, 0xFF, 0xFF}}), 320,
         Concat({Sequence(257, 1), Sequence(63, 1)})},
        {"skip commands anywhere change nothing", {0xFE, 0x02, 0x41, 0x42, 0x43, 0xFE, 0xFE, 0x81, 0x07, 0xFE, 0xFF}, 6,
         {0x41, 0x42, 0x43, 7, 7, 7}},
        {"a stream that ends early is zero-filled to the file length", {0x01, 0x41, 0x42, 0xFF}, 6,
         {0x41, 0x42, 0, 0, 0, 0}},
        {"bytes after the end command are never read", {0xFF, 0x05, 0x01}, 2, {0, 0}},
        {"an empty entry", {0xFF}, 0, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecompressPakData(c.stream, c.fileLength), c.expected) << c.what;
}

TEST(PakDecode, DamagedStreamsAreRefused)
{
    // A missing end command is damage even when the output is already complete, as in the third
    // case. A copy needs a distance no greater than the output so far: with one byte written, a
    // distance of 2 is refused.
    struct Case {
        const char* what;
        Bytes stream;
        uint64_t fileLength;
    } cases[] = {
        {"an empty stream", {}, 0},
        {"a literal block cut short", {0x05, 0x41, 0x42}, 6},
        {"no end command", {0x01, 0x41, 0x42}, 2},
        {"a byte run without its byte", {0x81}, 3},
        {"a copy without its distance", {0x01, 0x41, 0x42, 0xC0}, 4},
        {"a copy from before the first byte", {0x00, 0x41, 0xC0, 0x00, 0xFF}, 3},
        {"a copy as the first command", {0xC0, 0x00, 0xFF}, 2},
        {"a literal block past the file length", {0x02, 0x41, 0x42, 0x43, 0xFF}, 2},
        {"a zero run past the file length", {0x41, 0xFF}, 2},
        {"a byte run past the file length", {0x81, 0x07, 0xFF}, 2},
        {"a copy past the file length", {0x01, 0x41, 0x42, 0xC1, 0x00, 0xFF}, 4},
    };
    for (const auto& c : cases) {
        try {
            DecompressPakData(c.stream, c.fileLength);
            // Reached only when nothing was thrown. An exception of another type is not caught
            // here and fails the test as well.
            ADD_FAILURE() << c.what << ": no error";
        } catch (const QorError& e) {
            EXPECT_STREQ(e.what(), kDamagedPakEntry) << c.what;
        }
    }
}

TEST(PakDecode, EncoderRoundTrips)
{
    std::mt19937 rng(1234);
    auto random = [&](size_t n) {
        Bytes b(n);
        for (auto& v : b)
            v = static_cast<uint8_t>(rng());
        return b;
    };
    // Text-like data with repeats at every distance the copies can reach, and beyond.
    auto phrases = [&](size_t n) {
        const char* words[] = {"models/", "skin", ".wal", "env/32bit/", "frame", "0000", "\0\0\0\0"};
        Bytes b;
        while (b.size() < n) {
            const char* w = words[rng() % 7];
            size_t len = rng() % 7 == 6 ? 4 : std::char_traits<char>::length(w);
            b.insert(b.end(), w, w + len);
            // Runs of 0 to 89 bytes fall on both sides of 65, the longest run one command can
            // give.
            if (rng() % 5 == 0)
                b.insert(b.end(), rng() % 90, static_cast<uint8_t>(rng() % 3));
        }
        b.resize(n);
        return b;
    };
    struct Case {
        const char* what;
        Bytes data;
    } cases[] = {
        {"nothing", {}},
        {"one byte", {0x42}},
        {"two equal bytes", {0, 0}},
        {"64 random bytes", random(64)},
        {"65 random bytes", random(65)},
        {"random bytes", random(100000)},
        {"zeros", Bytes(10000, 0)},
        {"one byte repeated", Bytes(9999, 0xEE)},
        {"phrases and runs", phrases(200000)},
        {"a short period", Concat({Sequence(3, 5), Sequence(3, 5), Sequence(3, 5), random(3), Sequence(3, 5)})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes stream = CompressPakData(c.data);
        ASSERT_FALSE(stream.empty()) << c.what;
        EXPECT_EQ(stream.back(), 0xFF) << c.what;
        EXPECT_EQ(DecompressPakData(stream, c.data.size()), c.data) << c.what;
    }
    // Each call of phrases moves rng on, so this is other data than the case above.
    EXPECT_LT(CompressPakData(phrases(200000)).size(), 200000u / 2);
    // 154 zero runs and an end byte are enough for 10000 zeros: 155 bytes.
    EXPECT_LT(CompressPakData(Bytes(10000, 0)).size(), 200u);
}

TEST(PakDecode, BlockMovesGiveWhatTheByteAtATimeDecoderGives)
{
    std::mt19937 rng(99);
    auto byte = [&] { return static_cast<uint8_t>(rng()); };
    // Streams of every command kind with short and far copies (distances
    // 2 to 257, so periods shorter than a block), some ending early, some
    // damaged, of lengths on both sides of where the block loop hands over.
    for (int round = 0; round < 3000; ++round) {
        Bytes stream;
        // The output length the commands so far would give; copies are kept inside it and the file
        // length is set from it.
        size_t produced = 0;
        const int commands = static_cast<int>(rng() % (round % 10 == 0 ? 400 : 40));
        for (int k = 0; k < commands; ++k) {
            const unsigned kind = rng() % 5;
            if (kind == 0) {
                const unsigned len = 1 + rng() % 64;
                stream.push_back(static_cast<uint8_t>(len - 1));
                for (unsigned m = 0; m < len; ++m)
                    stream.push_back(byte());
                produced += len;
            } else if (kind == 1) {
                const uint8_t c = static_cast<uint8_t>(0x40 + rng() % 64);
                stream.push_back(c);
                produced += c - 62u;
            } else if (kind == 2) {
                const uint8_t c = static_cast<uint8_t>(0x80 + rng() % 64);
                stream.push_back(c);
                stream.push_back(byte());
                produced += c - 126u;
            } else if (kind == 3 && produced >= 2) {
                // Stops at 0xFD, since 0xFE and 0xFF are the skip and end commands.
                const uint8_t c = static_cast<uint8_t>(0xC0 + rng() % 62);
                const size_t reach = std::min<size_t>(produced, 257);
                // About a third of the copies draw a distance of 2 to 15, the others 2 to reach.
                // Since produced is at least 2 here, reach - 1 is at least 1 and the remainder is
                // defined; a short draw beyond reach is cut back when the distance byte is
                // written.
                const size_t distance = rng() % 3 == 0 ? 2 + rng() % 14 : 2 + rng() % (reach - 1);
                stream.push_back(c);
                stream.push_back(static_cast<uint8_t>(std::min(distance, reach) - 2));
                produced += c - 190u;
            } else if (kind == 4 && rng() % 4 == 0) {
                stream.push_back(0xFE);
            }
        }
        stream.push_back(0xFF);
        uint64_t fileLength = produced;
        // Remainders 0 and 5 keep the intact stream with its exact length. A cut or changed stream
        // may still decode, so the reference decoder decides which outcome is expected.
        switch (round % 6) {
        case 1: fileLength = produced + rng() % 200; break;            // ends early: zero-filled
        case 2: fileLength = produced > 0 ? rng() % produced : 0; break;  // overruns: damaged
        case 3: stream.resize(rng() % (stream.size() + 1)); break;      // cut anywhere
        case 4: if (!stream.empty()) stream[rng() % stream.size()] = byte(); break;
        default: break;
        }
        SCOPED_TRACE("round " + std::to_string(round));
        const auto expected = ReferencePakDecode(stream, fileLength);
        if (expected) {
            ASSERT_EQ(DecompressPakData(stream, fileLength), *expected);
        } else {
            ASSERT_EQ(ErrorTextOf([&] { DecompressPakData(stream, fileLength); }), kDamagedPakEntry);
        }
    }
}
