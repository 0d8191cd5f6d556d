// Lists the folders below a searched one ahead of the search, several at a
// time on threads of its own, so that on a tree the system has not read
// lately the folders' blocks come from the device many at once instead of
// one after another. The search still lists every folder itself and finds
// exactly what it would without: what the warmer read only waits in the
// system's memory, and a folder it cannot list is left to the search.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "platform/env.h"
#include "platform/file_identity.h"

namespace morvalin {

// Threads listing at once: folder reads wait on the device, not the
// processor.
inline constexpr unsigned kFolderWarmerThreads = 8;
// Folders listed at most, so that a tree the search is stopped in early, or
// one reached again and again through mounts, costs no more than this.
inline constexpr size_t kMostFoldersWarmed = 1'000'000;

class FolderWarmer {
 public:
  // Starts listing the tree below `folder` (which ends with a separator)
  // through `env`, which must outlive this object. The threads go down the
  // tree first child first, as the search does, and pass over folders
  // beginning with "." as it does.
  FolderWarmer(Env& env, const std::string& folder, unsigned threads = kFolderWarmerThreads);
  // Stops after each thread's current step and waits for the threads.
  ~FolderWarmer();
  FolderWarmer(const FolderWarmer&) = delete;
  FolderWarmer& operator=(const FolderWarmer&) = delete;

  // Waits until every folder below the first was listed (or the limit
  // reached); the search itself never waits for the warmer.
  void WaitUntilDone();
  // Folders listed so far.
  size_t Listed() const;

 private:
  void Run();
  // Lists `folder`; returns its subfolders, first last.
  std::vector<std::string> List(const std::string& folder);

  Env& env_;
  mutable std::mutex mutex_;
  std::condition_variable work_;
  std::vector<std::string> waiting_;  // a stack: the next folder is at its back
  std::unordered_set<FileId, FileIdHash> seen_;
  size_t listing_ = 0;  // threads in a listing
  size_t listed_ = 0;
  std::atomic<bool> stopping_{false};
  std::vector<std::thread> threads_;
};

}  // namespace morvalin
