// The package stream decoder alone on arbitrary streams: it must give what
// the byte-at-a-time decoder gives, or refuse what that one refuses. (The
// encoder's streams are fuzzed through pak_fuzz's packages.)
#include <cstdlib>
#include <cstring>

#include "pak/pakdecode.h"
#include "platform/ioerror.h"
#include "tests/support/pakreference.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Two bytes choose the file length (below, at or past what the stream
    // can give, mostly small: large outputs cost page faults and teach the
    // fuzzer nothing more); the rest is the stream.
    if (size < 2)
        return 0;
    std::span<const uint8_t> stream(data + 2, size - 2);
    const uint64_t bound = MaxDecodedLength(stream.size());
    const uint64_t fileLength = (uint64_t(data[0] & 0x0F) << 8 | data[1]) % (bound + 2);

    const auto expected = ReferencePakDecode(stream, fileLength);
    try {
        auto out = DecompressPakData(stream, fileLength);
        if (!expected || out != *expected)
            std::abort();
    } catch (const QorError& e) {
        if (expected || std::strcmp(e.what(), kDamagedPakEntry) != 0)
            std::abort();
    }
    return 0;
}
