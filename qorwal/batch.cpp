#include "qorwal/batch.h"

#include <algorithm>
#include <condition_variable>
#include <dirent.h>
#include <fnmatch.h>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <sched.h>
#include <system_error>
#include <sys/stat.h>
#include <thread>
#include <tuple>

#include "qorwal/walfile.h"
#include "platform/fileio.h"
#include "platform/ioerror.h"
#include "platform/paths.h"

namespace {

constexpr size_t kNone = static_cast<size_t>(-1);

bool IsRegularFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Names one directory entry whichever way a path spells its folder
// ("a/x", "./a/x", a link to the folder), so that a file read by the batch
// is known to be one that it writes.
using EntryKey = std::tuple<dev_t, ino_t, std::string, std::string>;

EntryKey KeyOf(const std::string& path)
{
    const std::string folder = ExtractFilePath(path);
    struct stat st {};
    if (::stat(folder.empty() ? "." : folder.c_str(), &st) == 0)
        return {st.st_dev, st.st_ino, std::string(), ExtractFileName(path)};
    return {0, 0, folder, ExtractFileName(path)};
}

// One file of the batch and what its worker made of it.
struct Job {
    std::string in;
    std::string out;
    size_t readsOutputOf = kNone;  // an earlier file whose output this one is

    bool done = false;
    bool loaded = false;
    bool wrongSize = false;
    std::string failedPath;  // set when it failed
    std::string error;
    TFast256 picture;        // as the file left the batch's picture
    std::optional<PendingFileWrite> write;
};

class Batch {
public:
    Batch(BatchKind kind, const std::vector<std::string>& files, TFast256& picture, const BatchEvents& events)
        : kind_(kind), picture_(picture), events_(events), base_(picture.Palette), chain_(picture.Palette)
    {
        jobs_.resize(files.size());
        std::map<EntryKey, size_t> writers;
        for (size_t i = 0; i < files.size(); ++i) {
            Job& job = jobs_[i];
            job.in = files[i];
            job.out = BatchOutputPath(kind, files[i]);
            if (auto found = writers.find(KeyOf(job.in)); found != writers.end())
                job.readsOutputOf = found->second;
            writers[KeyOf(job.out)] = i;
        }
    }

    BatchOutcome Run(unsigned jobs)
    {
        const size_t n = jobs_.size();
        window_ = 4 * std::max<size_t>(jobs, 1);
        std::vector<std::thread> workers;
        // Whatever leaves this function, the workers are stopped and joined
        // first (a report that throws, a thread that cannot be started).
        struct JoinWorkers {
            Batch& batch;
            std::vector<std::thread>& workers;
            ~JoinWorkers()
            {
                batch.Stop();
                for (std::thread& worker : workers)
                    worker.join();
            }
        } join{*this, workers};
        for (size_t t = 0; t < std::min<size_t>(jobs, n) && jobs > 1; ++t) {
            try {
                workers.emplace_back([this] { WorkerLoop(); });
            } catch (const std::system_error&) {
                break;  // as many as the system gives
            }
        }
        for (size_t i = 0; i < n && !Stopped(); ++i) {
            if (workers.empty()) {
                Work(i);
            } else {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return jobs_[i].done; });
            }
            Finish(i);
            std::lock_guard lock(mutex_);
            finished_ = i + 1;
            changed_.notify_all();
        }
        SyncFolders();
        return outcome_;
    }

private:
    void WorkerLoop()
    {
        for (;;) {
            size_t i = 0;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return stopped_ || next_ >= jobs_.size() || next_ < finished_ + window_; });
                if (stopped_ || next_ >= jobs_.size())
                    return;
                i = next_++;
            }
            Work(i);
            std::lock_guard lock(mutex_);
            jobs_[i].done = true;
            changed_.notify_all();
        }
    }

    // Waits until `ready` holds; false when the batch stopped first.
    template <typename Ready>
    bool WaitFor(Ready ready)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stopped_ || ready(); });
        return ready();
    }

    void Work(size_t i)
    {
        Job& job = jobs_[i];
        // A file that an earlier one of the batch writes is read only once
        // that one is in place, as it would be one after another.
        if (job.readsOutputOf != kNone && !WaitFor([&] { return finished_ > job.readsOutputOf; })) {
            PassChain(i, nullptr);
            return;
        }
        std::optional<DecodedPicture> decoded;
        try {
            const std::vector<uint8_t> bytes = ReadFileBytes(job.in);
            if (kind_ == BatchKind::PictureToWal) {
                decoded = DecodePicture(bytes, job.in);
            } else {
                job.picture.Palette = base_;  // keeps the fourth bytes, which a WAL does not hold
                ReadWalBytes(bytes, job.picture);
                job.loaded = true;
            }
        } catch (...) {
            job.failedPath = job.in;
            job.error = ConversionErrorText(std::current_exception());
        }
        if (kind_ == BatchKind::PictureToWal && !PassChain(i, decoded ? &*decoded : nullptr))
            return;
        if (!job.loaded)
            return;
        try {
            if (kind_ == BatchKind::PictureToWal) {
                job.wrongSize = !IsPowerOfTwoSide(job.picture.Width) || !IsPowerOfTwoSide(job.picture.Height);
                if (job.wrongSize)
                    return;
            }
            job.write.emplace(job.out, SavedBytes(BatchOutputFormat(kind_), job.out, job.picture));
        } catch (...) {
            job.failedPath = job.out;
            job.error = ConversionErrorText(std::current_exception());
        }
    }

    // The palette that a picture file is loaded into is the one that the
    // files before it left: the loads take their turns in the batch's order.
    // Returns false when the batch stopped before this file's turn.
    bool PassChain(size_t i, DecodedPicture* decoded)
    {
        if (kind_ != BatchKind::PictureToWal)
            return true;
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stopped_ || chainAt_ == i; });
        if (chainAt_ != i)
            return false;
        Job& job = jobs_[i];
        if (decoded) {
            job.picture.Palette = chain_;
            job.picture.Assign(std::move(*decoded));
            chain_ = job.picture.Palette;
            job.loaded = true;
        }
        ++chainAt_;
        changed_.notify_all();
        return true;
    }

    // On the calling thread, in order: the file's result is put in place
    // and reported.
    void Finish(size_t i)
    {
        Job& job = jobs_[i];
        if (job.loaded)
            picture_ = std::move(job.picture);
        if (job.failedPath.empty() && job.write) {
            try {
                job.write->CommitUnsynced();
                written_.emplace(ExtractFilePath(job.write->Target()), job.write->Target());
            } catch (...) {
                job.failedPath = job.out;
                job.error = ConversionErrorText(std::current_exception());
            }
        }
        job.write.reset();
        if (!job.failedPath.empty()) {
            Stop();
            outcome_.failed = true;
            if (events_.failed)
                events_.failed(job.failedPath, job.error);
        } else if (job.wrongSize) {
            ++outcome_.wrongSizes;
            if (events_.wrongSize)
                events_.wrongSize(job.in);
        } else {
            ++outcome_.written;
            if (events_.written)
                events_.written(job.in, job.out);
        }
        job.picture = TFast256();  // only the last loaded picture is kept
    }

    // Each folder that the batch wrote to is flushed once, at the end,
    // rather than after every rename in it: on one thread, in order, that
    // flush took as long as all the rest of a file's work.
    void SyncFolders()
    {
        for (const auto& [folder, file] : written_) {
            try {
                SyncFolderOf(file);
            } catch (...) {
                outcome_.failed = true;
                if (events_.failed)
                    events_.failed(folder.empty() ? std::string(".") : ExtractFileDir(file), ConversionErrorText(std::current_exception()));
            }
        }
    }

    void Stop()
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        changed_.notify_all();
    }

    bool Stopped()
    {
        std::lock_guard lock(mutex_);
        return stopped_;
    }

    const BatchKind kind_;
    TFast256& picture_;
    const BatchEvents& events_;
    const std::array<BgrQuad, 256> base_;
    std::vector<Job> jobs_;
    BatchOutcome outcome_;
    std::map<std::string, std::string> written_;  // folder: a file written in it

    std::mutex mutex_;
    std::condition_variable changed_;
    bool stopped_ = false;
    size_t next_ = 0;      // the next file for a worker
    size_t finished_ = 0;  // files put in place and reported
    size_t window_ = 1;    // files a worker may run ahead of them
    size_t chainAt_ = 0;   // the next picture file to load into the palette
    std::array<BgrQuad, 256> chain_;
};

} // namespace

SavedFormat BatchOutputFormat(BatchKind kind)
{
    switch (kind) {
    case BatchKind::WalToBmp:
        return SavedFormat::Bmp;
    case BatchKind::WalToPng:
        return SavedFormat::Png;
    case BatchKind::PictureToWal:
        break;
    }
    return SavedFormat::Wal;
}

std::string BatchOutputPath(BatchKind kind, const std::string& path)
{
    switch (BatchOutputFormat(kind)) {
    case SavedFormat::Bmp:
        return ChangeFileExt(path, ".bmp");
    case SavedFormat::Png:
        return ChangeFileExt(path, ".png");
    case SavedFormat::Wal:
        break;
    }
    return ChangeFileExt(path, ".wal");
}

std::vector<std::string> MatchBatchMask(const std::string& mask)
{
    const std::string folder = ExtractFilePath(mask);
    const std::string pattern = mask.substr(folder.size());
    std::vector<std::string> found;
    if (pattern.empty())
        return found;
    if (DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const char* name = entry->d_name;
            // No FNM_PERIOD: a leading "." is matched like any character.
            if (::fnmatch(pattern.c_str(), name, 0) != 0)
                continue;
            std::string path = folder + name;
            if (IsRegularFile(path))
                found.push_back(std::move(path));
        }
        ::closedir(dir);
    }
    if (IsRegularFile(mask))
        found.push_back(mask);
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

unsigned DefaultBatchJobs()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

BatchOutcome ConvertFiles(BatchKind kind, const std::vector<std::string>& files, TFast256& picture,
                          const BatchEvents& events, unsigned jobs)
{
    Batch batch(kind, files, picture, events);
    return batch.Run(jobs);
}

std::string ConversionErrorText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error";
    }
}
