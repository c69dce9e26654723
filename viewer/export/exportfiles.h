// The files of one export, written all or none: each goes to a temporary
// file beside its target first, and only when every one of them is complete
// are they renamed over their targets.
#pragma once

#include <cstdint>
#include <functional>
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

// Test seam for the last step: called before each file is moved over its
// target; a non-zero result fails that move with this errno.
void SetExportMoveFaultForTesting(std::function<int(const std::string& target)> fault);
