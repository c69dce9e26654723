#include "pak/pakextract.h"

#include <algorithm>
#include <cerrno>
#include <future>
#include <sys/stat.h>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "platform/fileio.h"
#include "platform/ioerror.h"

namespace {

// A batch is put in place when it holds this many files or bytes: few
// flushes of the disk for many files, and little work lost to a stop. The
// first batches are smaller, so that the disk starts on them early.
constexpr size_t kFirstBatchFiles = 256;
constexpr size_t kBatchFiles = 2048;
constexpr uint64_t kBatchBytes = 32u << 20;

// The files of one extraction below one folder, and what it knows of the
// folders on their way. Files are written in batches, two at a time: while
// one batch is flushed to disk and put in place on a thread of its own
// (mostly waiting for the disk), the next one is written.
class EntryWriter {
public:
    explicit EntryWriter(std::string root) : root_(std::move(root)) {}
    ~EntryWriter()
    {
        // A batch being placed is waited for; the one being written goes.
        if (placing_.valid())
            placing_.wait();
    }
    EntryWriter(const EntryWriter&) = delete;
    EntryWriter& operator=(const EntryWriter&) = delete;

    // Writes one entry to its temporary name in the batch being written; ""
    // when done, else why it may not be written there. Raises the I/O error
    // of the write.
    std::string Add(std::string_view name, std::span<const uint8_t> bytes)
    {
        const size_t cut = name.rfind('/');
        const std::string_view folderName = cut == std::string_view::npos ? std::string_view() : name.substr(0, cut);
        // Entries mostly come folder by folder: the last one's is known.
        if (!haveLast_ || folderName != lastFolderName_) {
            haveLast_ = false;
            if (std::string problem = EnterFolder(folderName); !problem.empty())
                return problem;
            lastFolderName_ = folderName;
            haveLast_ = true;
        }
        std::string path = lastFolderPath_;
        path += '/';
        path += name.substr(cut + 1);
        if (pendingTargets_.contains(path))
            return path + " is written twice";
        // Nothing lies in a folder this extraction made but what it wrote:
        // only elsewhere is there a file or a link to look for.
        bool exists = false;
        unsigned mode = 0;
        if (!lastFolderMade_) {
            struct stat st {};
            exists = ::lstat(path.c_str(), &st) == 0;
            if (!exists && errno != ENOENT)
                RaiseIoError(errno);
            if (exists && S_ISLNK(st.st_mode))
                return path + " is a symbolic link";
            mode = st.st_mode;
        }
        writers_[filling_].AddChecked(path, bytes, exists, mode);
        pendingTargets_.insert(path);
        fillingTargets_.push_back(std::move(path));
        return {};
    }

    bool Full() const
    {
        return writers_[filling_].PendingFiles() >= batchFiles_ || writers_[filling_].PendingBytes() >= kBatchBytes;
    }

    // Starts putting the batch written so far in place; the next Add()s
    // write the next batch. The batch handed over before must have been
    // collected.
    void StartPlacing()
    {
        BatchFileWriter& writer = writers_[filling_];
        auto place = [&writer] { return writer.Place(); };
        try {
            placing_ = std::async(std::launch::async, place);
        } catch (const std::system_error&) {
            placing_ = std::async(std::launch::deferred, place);  // no thread to be had: when collected
        }
        placingTargets_ = std::move(fillingTargets_);
        fillingTargets_.clear();
        filling_ = 1 - filling_;
        batchFiles_ = std::min(2 * batchFiles_, kBatchFiles);
    }
    bool Placing() const { return placing_.valid(); }
    // Waits for the batch being placed: its files that could not be put in
    // place. Raises the error of a failed flush (none of them placed).
    std::vector<BatchFileWriter::Failure> Collect()
    {
        auto forget = [this] {
            for (const std::string& target : placingTargets_)
                pendingTargets_.erase(target);
            placingTargets_.clear();
        };
        try {
            std::vector<BatchFileWriter::Failure> failures = placing_.get();
            forget();
            return failures;
        } catch (...) {
            forget();
            throw;
        }
    }

    // Removes the temporary files of the batch being written.
    void Discard()
    {
        for (const std::string& target : fillingTargets_)
            pendingTargets_.erase(target);
        fillingTargets_.clear();
        writers_[filling_].Discard();
    }
    // Makes every rename durable.
    void Finish()
    {
        writers_[0].Finish();
        writers_[1].Finish();
    }

private:
    // Makes the folders of `folderName` below the root that are missing, and
    // makes it the last entry's folder; "" when done, else why an entry may
    // not be written there.
    std::string EnterFolder(std::string_view folderName)
    {
        std::string path = root_;
        bool made = false;
        size_t start = 0;
        while (start < folderName.size()) {
            const size_t slash = folderName.find('/', start);
            const size_t end = slash == std::string_view::npos ? folderName.size() : slash;
            path += '/';
            path += folderName.substr(start, end - start);
            start = end + 1;
            if (auto known = folders_.find(path); known != folders_.end()) {
                made = known->second;
                continue;
            }
            if (pendingTargets_.contains(path))
                return path + " is not a folder";
            struct stat st {};
            const bool exists = ::lstat(path.c_str(), &st) == 0;
            if (!exists && errno != ENOENT)
                RaiseIoError(errno);
            if (exists && S_ISLNK(st.st_mode))
                return path + " is a symbolic link";
            if (!exists) {
                if (::mkdir(path.c_str(), 0777) != 0)
                    RaiseIoError(errno);
            } else if (!S_ISDIR(st.st_mode)) {
                return path + " is not a folder";
            }
            made = !exists;
            folders_.emplace(path, made);
        }
        lastFolderPath_ = std::move(path);
        lastFolderMade_ = made;
        return {};
    }

    std::string root_;
    std::unordered_map<std::string, bool> folders_;  // below the root, seen or made (true) by this extraction
    bool haveLast_ = false;
    std::string lastFolderName_, lastFolderPath_;  // of the last entry
    bool lastFolderMade_ = false;
    std::unordered_set<std::string> pendingTargets_;  // written, not yet known to be in place
    std::vector<std::string> fillingTargets_, placingTargets_;
    BatchFileWriter writers_[2];
    int filling_ = 0;
    size_t batchFiles_ = kFirstBatchFiles;
    std::future<std::vector<BatchFileWriter::Failure>> placing_;
};

} // namespace

std::string UnsafeEntryNameReason(std::string_view name)
{
    if (name.empty())
        return "the name is empty";
    if (name[0] == '/')
        return "the name is an absolute path";
    if (name.find('\\') != std::string_view::npos)
        return "the name holds a backslash";
    size_t start = 0;
    for (;;) {
        const size_t slash = name.find('/', start);
        const std::string_view part =
            name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (part.empty())
            return "the name has an empty component";
        if (part == "..")
            return "the name has a '..' component";
        if (slash == std::string_view::npos)
            return {};
        start = slash + 1;
    }
}

ExtractionResult ExtractEntriesBelow(const std::string& root, const EntrySource& source,
                                     const ExtractionEvents& events)
{
    ExtractionResult result;
    EntryWriter writer(root);
    std::vector<size_t> filling, placing;  // the entries of the two batches, each in its order
    auto fail = [&](size_t k, bool refused, const std::string& problem) {
        if (events.failed)
            events.failed(k, refused, problem);
    };
    // Waits for the batch being placed and tells what became of it; false
    // when the disk could not be flushed.
    auto collect = [&] {
        if (!writer.Placing())
            return true;
        try {
            const std::vector<BatchFileWriter::Failure> failures = writer.Collect();
            result.written += placing.size() - failures.size();
            for (const BatchFileWriter::Failure& f : failures)
                fail(placing[f.index], false, f.error);
        } catch (const QorError& error) {
            result.error = error.what();
            result.lost += placing.size();
        }
        placing.clear();
        return result.error.empty();
    };
    auto handOver = [&] {
        if (!collect())
            return false;
        writer.StartPlacing();
        placing = std::move(filling);
        filling.clear();
        return true;
    };

    for (size_t k = 0; k < source.count; ++k) {
        if (events.stop && events.stop()) {
            result.stopped = true;
            break;
        }
        const std::string_view name = source.name(k);
        std::string problem = UnsafeEntryNameReason(name);
        bool refused = !problem.empty();
        if (!refused) {
            try {
                problem = writer.Add(name, source.bytes(k));
                refused = !problem.empty();
            } catch (const QorError& error) {
                problem = error.what();
            }
        }
        if (problem.empty())
            filling.push_back(k);
        else
            fail(k, refused, problem);
        if (events.handled)
            events.handled(k);
        if (writer.Full() && !handOver())
            break;
    }
    // After a stop or a failed flush, what is written and not in place goes;
    // otherwise the last batch is put in place.
    if (result.stopped || !result.error.empty()) {
        collect();
        if (!result.error.empty())
            result.lost += filling.size();
        writer.Discard();
    } else if (handOver()) {
        collect();
    } else {
        result.lost += filling.size();
        writer.Discard();
    }
    // What is in place is made durable, also after a stop or a failure.
    try {
        writer.Finish();
    } catch (const QorError& error) {
        if (result.error.empty())
            result.error = error.what();
    }
    return result;
}
