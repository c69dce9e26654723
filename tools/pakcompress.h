// Our own writer of package files and of the compressed entry stream that
// the package reader decodes. Used by the demo data generator, the tests and
// the benchmarks; the programs themselves only read packages.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Encodes bytes as a command stream: literal blocks (00-3F), zero runs
// (40-7F), byte runs (80-BF) and copies of earlier output (C0-FD), closed by
// the end command FF. Decoding it gives back exactly `data`.
std::vector<uint8_t> CompressPakData(std::span<const uint8_t> data);

struct PakFileEntry {
    std::string name;            // game path, at most 56 bytes
    std::vector<uint8_t> bytes;  // the file as extracted
    bool compressed = false;     // stored as a command stream
};

// A whole package: the 12-byte header, the entries' data in order, then the
// directory. Raises std::invalid_argument for a name longer than 56 bytes or
// a package past 4 GiB.
std::vector<uint8_t> BuildPakFile(const std::vector<PakFileEntry>& entries);
