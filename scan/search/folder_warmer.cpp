#include "scan/search/folder_warmer.h"

#include "platform/path_text.h"
#include "scan/start_threads.h"

namespace morvalin {

FolderWarmer::FolderWarmer(Env& env, const std::string& folder, unsigned threads) : env_(env) {
  waiting_.push_back(folder);
  // As many as the system gives: the search needs none.
  threads_ = StartThreads(threads, [this] { Run(); });
}

FolderWarmer::~FolderWarmer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  JoinAll(threads_);
}

void FolderWarmer::WaitUntilDone() {
  std::unique_lock lock(mutex_);
  work_.wait(lock, [&] {
    return threads_.empty() ||
           (listing_ == 0 && (waiting_.empty() || listed_ >= kMostFoldersWarmed));
  });
}

size_t FolderWarmer::Listed() const {
  std::lock_guard lock(mutex_);
  return listed_;
}

void FolderWarmer::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    work_.wait(lock, [&] { return stopping_ || !waiting_.empty() || listing_ == 0; });
    if (stopping_ || waiting_.empty() || listed_ >= kMostFoldersWarmed) break;
    std::string folder = std::move(waiting_.back());
    waiting_.pop_back();
    ++listing_;
    lock.unlock();
    std::vector<std::string> subfolders;
    try {
      subfolders = List(folder);
    } catch (...) {
      // Only ever a way to read sooner: whatever fails here, the search
      // meets for itself.
    }
    lock.lock();
    --listing_;
    // The first subfolder last, so that it is the next taken.
    for (auto it = subfolders.rbegin(); it != subfolders.rend(); ++it)
      waiting_.push_back(std::move(*it));
    work_.notify_all();
  }
  work_.notify_all();
}

std::vector<std::string> FolderWarmer::List(const std::string& folder) {
  std::vector<std::string> subfolders;
  // Each real folder once, so that links leading back up end here too.
  TDirectorySearch listing;
  FileId id;
  if (env_.OpenFolder(listing, folder, id) != 0) return subfolders;
  {
    std::lock_guard lock(mutex_);
    if (!seen_.insert(id).second) return subfolders;
    ++listed_;
  }
  TSearchRec rec;
  for (int result = env_.FindFirst(listing, folder, "*", kFolderPassMask, rec);
       result == 0 && !stopping_; result = env_.FindNext(listing, rec)) {
    if ((rec.Attr & faDirectory) != 0 && rec.Name[0] != '.')
      subfolders.push_back(WithTrailingSeparator(JoinPath(folder, rec.Name)));
  }
  return subfolders;
}

}  // namespace morvalin
