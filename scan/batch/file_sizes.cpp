#include "scan/batch/file_sizes.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

#include "platform/processor_cores.h"
#include "scan/start_threads.h"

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
  SizePass(const TStringList& files, CommandMonitor& monitor, Env& env)
      : files_(files), monitor_(monitor), env_(env), sizes_(files.Lines().size()) {}

  std::vector<uint64_t> Run() {
    const size_t count = sizes_.size();
    const unsigned helpers =
        std::min<size_t>(std::min(UsableCores(), kMostThreads), count / kFilesPerThread + 1) - 1;
    // Where the system starts no more threads, those started will do.
    std::vector<std::thread> threads = StartThreads(helpers, [this] { Work(); });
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
      for (;;) {
        const size_t start = next_.fetch_add(kFilesPerClaim, std::memory_order_relaxed);
        if (start >= paths.size()) return;
        const size_t end = std::min(start + kFilesPerClaim, paths.size());
        for (size_t i = start; i < end; ++i) {
          if (monitor_.CancelRequested() || failed_.load(std::memory_order_relaxed)) return;
          sizes_[i] = env_.FileSizeOrZero(paths[i]);
        }
      }
    } catch (...) {
      std::lock_guard lock(errorMutex_);
      if (!error_) error_ = std::current_exception();
      failed_.store(true, std::memory_order_relaxed);
    }
  }

  const TStringList& files_;
  CommandMonitor& monitor_;
  Env& env_;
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

}  // namespace morvalin
