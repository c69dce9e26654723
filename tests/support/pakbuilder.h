// Builds package files for tests: a test states the entries and the few
// header or directory values that matter, the builder lays out the rest
// (header, data in order, directory at the end).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pak/pakcompress.h"  // CompressPakData, BuildPakFile

class PakBuilder {
public:
    // Stored as is.
    PakBuilder& Add(const std::string& name, std::vector<uint8_t> bytes);
    // Compressed with our encoder.
    PakBuilder& AddCompressed(const std::string& name, const std::vector<uint8_t>& bytes);
    // A hand-made command stream that decodes to fileLength bytes.
    PakBuilder& AddStream(const std::string& name, std::vector<uint8_t> stream, uint32_t fileLength);
    // An entry whose directory fields are given as they stand (no data is laid out).
    PakBuilder& AddRaw(const std::string& name, uint32_t dataOffset, uint32_t fileLength, uint32_t storedLength,
                       uint32_t compressed);

    PakBuilder& Magic(const std::string& fourBytes);
    PakBuilder& DirOffset(uint32_t offset);
    PakBuilder& DirLength(uint32_t length);
    // Bytes after the last whole entry, counted in the directory length.
    PakBuilder& DirTail(uint32_t bytes);

    std::vector<uint8_t> Bytes() const;
    void Write(const std::string& path) const;

private:
    struct Entry {
        std::string name;
        std::vector<uint8_t> data;
        uint32_t fileLength = 0;
        uint32_t compressed = 0;
        std::optional<uint32_t> dataOffset, storedLength;
    };
    std::vector<Entry> entries_;
    std::string magic_ = "PACK";
    std::optional<uint32_t> dirOffset_, dirLength_;
    uint32_t dirTail_ = 0;
};
