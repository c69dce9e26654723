// The writer of package files and of the compressed entry stream that the
// package reader decodes (see pakdecode.h). qorpak creates packages with it,
// the demo data generator, the tests and the benchmarks build theirs.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Encodes bytes as a command stream: literal blocks (00-3F), zero runs
// (40-7F), byte runs (80-BF) and copies of earlier output (C0-FD), closed by
// the end command FF. Decoding it gives back exactly `data`. Data of 4 GiB
// or more (more than a package entry holds) raises std::invalid_argument.
std::vector<uint8_t> CompressPakData(std::span<const uint8_t> data);

// How an entry's bytes go into the package.
enum class PakStorage {
    Stored,      // as they are
    Compressed,  // as a command stream, whatever its size
    Smaller,     // compressed when the stream is smaller than the bytes, else stored
};

// Lays out a package in memory: the 12-byte header, the entries' data in the
// order they are added, then the directory.
class PakWriter {
public:
    PakWriter();
    // Room for `dataBytes` bytes of entry data and `entries` entries, so that
    // a large package is not copied as it grows.
    void Reserve(uint64_t dataBytes, size_t entries);
    // Raises std::invalid_argument for a name longer than 56 bytes or bytes
    // of 4 GiB or more, and a QorError ("Package larger than 4 GiB") when
    // the package would pass what its 32-bit offsets can address.
    void Add(const std::string& name, std::span<const uint8_t> bytes, PakStorage storage);
    // The whole file; the writer is empty afterwards.
    std::vector<uint8_t> Finish();

private:
    std::vector<uint8_t> file_;
    std::vector<uint8_t> directory_;
};

inline constexpr const char* kPakTooLarge = "Package larger than 4 GiB";

struct PakFileEntry {
    std::string name;            // game path, at most 56 bytes
    std::vector<uint8_t> bytes;  // the file as extracted
    bool compressed = false;     // stored as a command stream
};

// A whole package of these entries, in this order (see PakWriter).
std::vector<uint8_t> BuildPakFile(const std::vector<PakFileEntry>& entries);
