// The files of one export, written all or none (PendingFileWrite::CommitAll):
// each goes to a temporary file beside its target first, and only when every
// one of them is complete are they put in place.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ExportFile {
    std::string path;
    // The file's bytes in pieces, written one after the other (a binary glTF
    // keeps its large buffer apart from its small head).
    std::vector<std::vector<uint8_t>> parts;

    uint64_t Size() const;
};

// Raises the standard I/O error of the first step that fails (a target that
// is a folder or read-only, a folder that is missing or not writable, a full
// disk) and then leaves every target as it was and no temporary file behind.
void WriteExportFiles(const std::vector<ExportFile>& files);
