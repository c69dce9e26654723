// The converter's batch conversions ("-c", "-p", "-e"), on several threads.
// No Qt: the window and the windowless command line both run them and
// report what happens in their own way.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "qorwal/walfile.h"
#include "fastbmp/fast256.h"
#include "wal/walwrite.h"  // IsPowerOfTwoSide

// The files a batch mask names: the entries of the mask's folder (the part up
// to and including its last "/", the current folder when there is none)
// whose names match the rest with the shell's wildcards, case-sensitive,
// hidden names included; directories are left out. A mask that is itself
// the name of an existing file names that file too (the shell may have
// expanded a name holding wildcard characters). Sorted bytewise.
std::vector<std::string> MatchBatchMask(const std::string& mask);

enum class BatchKind {
    WalToBmp,      // "-c"
    WalToPng,      // "-p"
    PictureToWal,  // "-e": BMP, PNG, JPEG or TGA
};

// The file that a batch writes for `path`: beside it, under the same name
// with the extension of its kind (".bmp", ".png", ".wal").
std::string BatchOutputPath(BatchKind kind, const std::string& path);
// The format of the files a batch writes.
SavedFormat BatchOutputFormat(BatchKind kind);

// What a batch reports, file by file in the batch's order, on the thread
// that runs it.
struct BatchEvents {
    std::function<void(const std::string& in, const std::string& out)> written;
    // A picture of a side other than 2, 4, ..., 256: nothing written, the
    // batch goes on.
    std::function<void(const std::string& in)> wrongSize;
    // The error that ends the batch; `path` is the file that was being read
    // or written.
    std::function<void(const std::string& path, const std::string& text)> failed;
};

struct BatchOutcome {
    size_t written = 0;
    size_t wrongSizes = 0;
    bool failed = false;  // an error ended the batch early
};

// The text of a failed conversion's error, as the converter reports it.
std::string ConversionErrorText(const std::exception_ptr& error);

// One thread for each processor this process may run on.
unsigned DefaultBatchJobs();

// Converts `files` as if one after another into `picture`: a WAL is read
// into it (a failed read leaves it as it was) and saved as a BMP or PNG; a
// picture file is loaded into it (its colour table or reduced colours fill
// the palette from entry 0, the other entries keep what the file before
// left there) and saved as a WAL when its sides are right. The first error
// ends the batch: no later file is written. With `jobs` above 1, files are
// read, reduced, encoded and flushed to temporary files on that many
// threads while the calling thread puts the results in place in order, so
// outputs, events and the final `picture` are the same as with one.
BatchOutcome ConvertFiles(BatchKind kind, const std::vector<std::string>& files, TFast256& picture,
                          const BatchEvents& events, unsigned jobs);
