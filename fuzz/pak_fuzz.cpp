// Packages from arbitrary bytes, in memory: the header and directory, the
// name index against the plain search, every entry read or refused as the
// viewer and qorpak read it; and the writer's packages read back whole.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "pak/pakarchive.h"
#include "pak/pakcompress.h"
#include "pak/pakdecode.h"
#include "platform/ioerror.h"

namespace {

constexpr size_t kMaxEntries = 16;
// Entries claiming more are only checked against the bound on what their
// stream can give: large outputs cost page faults and teach nothing more.
constexpr uint64_t kMaxDecoded = 2048;

// Whether the header describes a directory inside the file. The reader
// raises an error otherwise, and a raised error is slow under the address
// sanitizer: most arbitrary inputs are turned away here, and only some of
// them go on to show that the reader refuses them too.
bool DirectoryInside(std::span<const uint8_t> file)
{
    if (file.size() < kPakHeaderSize)
        return false;
    const PakHeader h = ParsePakHeader(file);
    return h.dirOffset <= file.size() && h.dirLength <= file.size() - h.dirOffset;
}

void FuzzPackage(std::span<const uint8_t> file)
{
    const bool inside = DirectoryInside(file);
    if (!inside && file.size() % 16 != 0)
        return;
    try {
        PakDirectory directory(file);
        if (!inside)
            std::abort();
        const PakHeader& header = directory.Header();
        std::span<const uint8_t> dir = file.subspan(header.dirOffset, header.dirLength);
        if (directory.size() != dir.size() / kPakEntrySize)
            std::abort();
        for (size_t k = 0; k < directory.size() && k < kMaxEntries; ++k) {
            const PakDirEntry e = directory.Entry(k);
            // The index finds the first entry of each name, as the plain
            // walk through the directory does.
            PakDirEntry walked{};
            if (!FindPakDirEntry(dir, e.name, &walked))
                std::abort();
            const size_t first = directory.Find(e.name);
            if (first > k || directory.Name(first) != e.name)
                std::abort();
            const PakDirEntry indexed = directory.Entry(first);
            if (walked.dataOffset != indexed.dataOffset || walked.fileLength != indexed.fileLength)
                std::abort();

            if (e.compressed && e.fileLength > kMaxDecoded) {
                if (e.fileLength > MaxDecodedLength(e.storedLength) && CheckPakEntry(file, e).empty())
                    std::abort();
                continue;
            }
            // What verify reports and what extraction does agree: a sound
            // entry reads whole, a damaged one raises.
            const std::string problem = CheckPakEntry(file, e);
            try {
                auto bytes = ReadPakEntry(file, e);
                if (bytes.size() != e.fileLength)
                    std::abort();
                if (!problem.empty() && problem.rfind("stream ends", 0) != 0)
                    std::abort();
            } catch (const QorError&) {
                if (problem.empty())
                    std::abort();
            }
        }
    } catch (const QorError&) {
    }
}

// The start of the input cut into a few files, packed, and read back. A
// few hundred bytes reach every command kind and copy distance of the
// encoder; more would only slow the target down.
constexpr size_t kMaxPacked = 320;

void FuzzWriter(std::span<const uint8_t> in)
{
    // The first byte chooses: an eighth of the inputs are packed (encoding
    // is the slow part), in 1 to 4 files, compressed always or where smaller.
    if (in.empty() || (in[0] & 0xE0) != 0)
        return;
    in = in.first(std::min(in.size(), kMaxPacked));
    const size_t parts = 1 + in[0] % 4;
    std::vector<std::span<const uint8_t>> files;
    size_t at = 1;
    for (size_t k = 0; k < parts; ++k) {
        const size_t len = k + 1 == parts ? in.size() - at : std::min(in.size() - at, size_t(in[k % in.size()]) * 7);
        files.push_back(in.subspan(at, len));
        at += len;
    }
    PakWriter writer;
    writer.Reserve(in.size() * 2, files.size());
    for (size_t k = 0; k < files.size(); ++k)
        writer.Add("f" + std::to_string(k), files[k], (in[0] & 0x10) ? PakStorage::Compressed : PakStorage::Smaller);
    const std::vector<uint8_t> pak = writer.Finish();
    PakDirectory directory{std::span<const uint8_t>(pak)};
    if (directory.size() != files.size())
        std::abort();
    for (size_t k = 0; k < files.size(); ++k) {
        auto back = ReadPakEntry(pak, directory.Entry(k));
        if (!std::equal(back.begin(), back.end(), files[k].begin(), files[k].end()))
            std::abort();
        if (!CheckPakEntry(pak, directory.Entry(k)).empty())
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::span<const uint8_t> in(data, size);
    FuzzPackage(in);
    FuzzWriter(in);
    return 0;
}
