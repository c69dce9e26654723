/*
 * Prepares a pending write for each export file and commits them together after the loop, so a
 * failure while preparing replaces no target.
 */
#include "meshscope/export/exportfiles.h"

#include <span>

#include "platform/fileio.h"

uint64_t ExportFile::Size() const
{
    uint64_t n = 0;
    for (const auto& p : parts)
        n += p.size();
    return n;
}

void WriteExportFiles(const std::vector<ExportFile>& files)
{
    std::vector<PendingFileWrite> writes;
    writes.reserve(files.size());
    for (const ExportFile& file : files) {
        // The spans view the parts in place, so no bytes are copied here.
        const std::vector<std::span<const uint8_t>> pieces(file.parts.begin(), file.parts.end());
        writes.emplace_back(file.path, pieces);
    }
    PendingFileWrite::CommitAll(writes);
}
