#include "scan/batch/look_before_reading.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/errors.h"
#include "platform/path_text.h"
#include "platform/processor_cores.h"
#include "platform/start_threads.h"
#include "platform/thread_files.h"
#include "scan/batch/read_shortcuts.h"

namespace morvalin {

namespace {

// Files a thread claims at a time: few enough that the threads finish
// together, enough that they seldom meet at the counter.
constexpr size_t kFilesPerClaim = 64;
// A thread costs about as much to start as this many look-ups.
constexpr size_t kFilesPerThread = 1024;
constexpr unsigned kMostThreads = 16;

class SizePass {
 public:
  SizePass(const TStringList& files, CommandMonitor& monitor, Env& env,
           ReadShortcuts* shortcuts = nullptr, const LookOutcomes* outcomes = nullptr,
           DeviceProbes* probes = nullptr)
      : files_(files),
        monitor_(monitor),
        env_(env),
        shortcuts_(shortcuts),
        outcomes_(outcomes),
        probes_(probes),
        sizes_(files.Lines().size()) {}

  std::vector<uint64_t> Run() {
    const size_t count = sizes_.size();
    // A look that opens files waits on the device for their first blocks
    // on a tree not read lately: more threads than cores then pay.
    const size_t lookers =
        shortcuts_ != nullptr
            ? std::min<size_t>(kMostThreads, count / kFilesPerClaim + 1)
            : std::min<size_t>(std::min(UsableCores(), kMostThreads), count / kFilesPerThread + 1);
    const auto helpers = static_cast<unsigned>(lookers - 1);
    // Where the system starts no more threads, those started will do.
    std::vector<std::thread> threads = StartThreads(helpers, [this] {
      // The helpers open and close many files at once; each file is closed
      // on the thread that opened it. Not the command's own thread: what it
      // opens later, others use.
      if (shortcuts_ != nullptr) UseOwnFileTable();
      Work();
    });
    Work();
    JoinAll(threads);
    if (error_) std::rethrow_exception(error_);
    monitor_.ThrowIfCancelled();
    return std::move(sizes_);
  }

 private:
  // Claims the files in search order, a few at a time, until none is left,
  // a stop is asked for or a look-up failed elsewhere.
  void Work() {
    try {
      const std::vector<std::string>& paths = files_.Lines();
      OpenFolder folder;
      for (;;) {
        const size_t start = next_.fetch_add(kFilesPerClaim, std::memory_order_relaxed);
        if (start >= paths.size()) return;
        const size_t end = std::min(start + kFilesPerClaim, paths.size());
        for (size_t i = start; i < end; ++i) {
          if (monitor_.CancelRequested() || failed_.load(std::memory_order_relaxed)) return;
          sizes_[i] =
              shortcuts_ != nullptr ? Look(i, paths[i], folder) : env_.FileSizeOrZero(paths[i]);
        }
      }
    } catch (...) {
      std::lock_guard lock(errorMutex_);
      if (!error_) error_ = std::current_exception();
      failed_.store(true, std::memory_order_relaxed);
    }
  }

  // The folder of the files a thread opened last. The files come in search
  // order, so those of one folder come in a row: where the row is long, the
  // folder is opened once and each file by its name, which spares walking
  // the folder's path for each. For a few files, opening the folder too
  // costs more than it spares.
  struct OpenFolder {
    std::string prefix;                  // the files' paths up to their names
    std::unique_ptr<FolderFiles> files;  // null: by the full paths
  };
  static constexpr size_t kFilesForFolderHandle = 8;

  static size_t NameStart(const std::string& path) { return path.rfind(kPathSeparator) + 1; }

  // Whether `path` is that of a file whose path up to its name is `prefix`.
  static bool NamedAfter(const std::string& path, const std::string& prefix) {
    return NameStart(path) == prefix.size() && path.compare(0, prefix.size(), prefix) == 0;
  }

  // Whether the files from `index` on include kFilesForFolderHandle in a
  // row named after `prefix`.
  bool LongRowIn(size_t index, const std::string& prefix) const {
    const std::vector<std::string>& paths = files_.Lines();
    const size_t end = std::min(paths.size(), index + kFilesForFolderHandle);
    for (size_t i = index; i < end; ++i) {
      if (!NamedAfter(paths[i], prefix)) return false;
    }
    return end - index == kFilesForFolderHandle;
  }

  std::unique_ptr<ReadableFile> OpenFile(size_t index, const std::string& path,
                                         OpenFolder& folder) {
    const size_t nameStart = NameStart(path);
    if (!NamedAfter(path, folder.prefix)) {
      folder.prefix = path.substr(0, nameStart);
      folder.files.reset();
      if (LongRowIn(index, folder.prefix)) folder.files = env_.FilesOf(FolderPartOf(path));
    }
    if (!folder.files) return env_.NewReadableFile(path);
    return folder.files->Open(path.substr(nameStart), path);
  }

  // The size of the open file, and its outcome when it needs no reading.
  uint64_t Look(size_t index, const std::string& path, OpenFolder& folder) {
    std::unique_ptr<ReadableFile> file;
    try {
      file = OpenFile(index, path, folder);
    } catch (const Exception&) {
      return env_.FileSizeOrZero(path);
    }
    const int64_t size = file->Size();
    FileDigest outcome;
    switch (shortcuts_->BeforeReading(*file, outcome)) {
      case ReadShortcuts::Plan::Decided:
        outcomes_->decided(index, std::move(outcome));
        break;
      case ReadShortcuts::Plan::ReadPrefixFirst:
        JudgePrefix(index, *file);
        break;
      case ReadShortcuts::Plan::ReadInFull:
        break;
    }
    return size > 0 ? static_cast<uint64_t>(size) : 0;
  }

  // Reads the first bytes of a file that may be a duplicate by its size and
  // passes it over when no listed content starts with them. The reader reads
  // a file that passes again, whole, and counts it then; one whose first
  // bytes cannot all be read here is left to it.
  void JudgePrefix(size_t index, ReadableFile& file) {
    const int64_t size = file.Size();
    if (size < 0) return;
    const size_t want = std::min<uint64_t>(static_cast<uint64_t>(size), kPrefixBytes);
    uint8_t prefix[kPrefixBytes];
    size_t got = 0;
    try {
      const auto start = env_.Now();
      // Exactly the first bytes: without the hint, the read would bring the
      // system's whole read-ahead of the file.
      file.WillRead(0, static_cast<int64_t>(want));
      for (size_t n = 1; got < want && n > 0; got += n) n = file.Read(prefix + got, want - got);
      probes_->Took(env_.Now() - start);
    } catch (const Exception&) {
      return;
    }
    if (got != want) return;
    if (shortcuts_->PrefixMayMatch(static_cast<uint64_t>(size), PrefixValueOf(prefix, got))) {
      outcomes_->firstBytesMatched(index);
      return;
    }
    monitor_.BytesRead(got);
    outcomes_->decided(index, PassedOverResult(file, DigestSource::PassedByPrefix));
  }

  const TStringList& files_;
  CommandMonitor& monitor_;
  Env& env_;
  ReadShortcuts* const shortcuts_;
  const LookOutcomes* const outcomes_;
  DeviceProbes* const probes_;
  std::vector<uint64_t> sizes_;
  std::atomic<size_t> next_{0};
  std::atomic<bool> failed_{false};
  std::mutex errorMutex_;
  std::exception_ptr error_;
};

}  // namespace

std::vector<uint64_t> FileSizesOf(const TStringList& files, CommandMonitor& monitor, Env& env) {
  monitor.ThrowIfCancelled();
  return SizePass(files, monitor, env).Run();
}

std::vector<uint64_t> LookBeforeReading(const TStringList& files, CommandMonitor& monitor, Env& env,
                                        ReadShortcuts& shortcuts, const LookOutcomes& outcomes,
                                        DeviceProbes& probes) {
  monitor.ThrowIfCancelled();
  return SizePass(files, monitor, env, &shortcuts, &outcomes, &probes).Run();
}

}  // namespace morvalin
