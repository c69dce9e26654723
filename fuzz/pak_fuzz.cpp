// Package directories, the name search and the entry decoder on arbitrary
// bytes, and the encoder's streams decoding back to what they encode.
#include <cstdlib>

#include "platform/bytereader.h"
#include "platform/ioerror.h"
#include "viewer/gamedata/pakfiles.h"
#include "tools/pakcompress.h"

// The encoder is a tool of ours, not part of the core library.

namespace {

// Entries may claim up to 4 GiB of output; the fuzzer decodes at most this much.
constexpr uint64_t kMaxOutput = 1 << 16;

void TryDecode(std::span<const uint8_t> stream, uint64_t fileLength)
{
    try {
        auto out = DecompressPakData(stream, fileLength);
        if (out.size() != fileLength)
            std::abort();
    } catch (const QorError&) {
    }
}

void FuzzPackage(std::span<const uint8_t> file)
{
    try {
        PakHeader header = ParsePakHeader(file);
        ByteReader r(file);
        r.Seek(header.dirOffset);
        auto dir = r.Bytes(header.dirLength);
        auto entries = ParsePakDirectory(dir);
        if (entries.size() != dir.size() / kPakEntrySize)
            std::abort();
        for (size_t k = 0; k < entries.size() && k < 32; ++k) {
            const PakDirEntry& e = entries[k];
            PakDirEntry found{};
            // Every listed name is found, as the first entry of that name.
            if (!FindPakDirEntry(dir, e.name, &found))
                std::abort();
            bool firstOfItsName = true;
            for (size_t m = 0; m < k; ++m)
                firstOfItsName = firstOfItsName && entries[m].name != e.name;
            if (firstOfItsName && (found.dataOffset != e.dataOffset || found.fileLength != e.fileLength))
                std::abort();
            if (e.compressed && e.fileLength <= kMaxOutput) {
                try {
                    ByteReader data(file);
                    data.Seek(e.dataOffset);
                    TryDecode(data.Bytes(e.storedLength), e.fileLength);
                } catch (const QorError&) {
                }
            }
        }
    } catch (const QorError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::span<const uint8_t> in(data, size);
    FuzzPackage(in);

    // The whole input as one stream, with an output length taken from it.
    uint64_t fileLength = size ? (uint64_t(data[0]) * 97 + size) % kMaxOutput : 0;
    TryDecode(in, fileLength);

    auto stream = CompressPakData(in);
    auto back = DecompressPakData(stream, size);
    if (!std::equal(back.begin(), back.end(), in.begin(), in.end()))
        std::abort();
    return 0;
}
