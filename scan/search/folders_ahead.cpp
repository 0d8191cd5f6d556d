#include "scan/search/folders_ahead.h"

#include <utility>

#include "platform/errors.h"
#include "platform/path_text.h"
#include "platform/start_threads.h"

namespace morvalin {

FoldersAhead::FoldersAhead(Env& env, const std::string& folder, unsigned threads) : env_(env) {
  Queue(folder, Place());
  // As many as the system gives: the search needs none.
  threads_ = StartThreads(threads, [this] { Run(); });
}

FoldersAhead::~FoldersAhead() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  ready_.notify_all();
  JoinAll(threads_);
}

void FoldersAhead::Queue(std::string folder, Place place) {
  const auto [slot, added] = slots_.try_emplace(folder);
  if (!added) return;
  slot->second.place = place;
  waiting_.push(Queued{std::move(place), std::move(folder)});
}

void FoldersAhead::QueueBelow(const Place& place, std::vector<std::string> subfolders) {
  Place below = place;
  below.push_back(0);
  for (std::string& subfolder : subfolders) {
    Queue(std::move(subfolder), below);
    ++below.back();
  }
  // Only as many threads as there is new work for: each wake-up costs the
  // waker a system call, and the search is often the waker.
  if (idle_ == 0 || subfolders.empty()) return;
  if (subfolders.size() >= idle_) {
    work_.notify_all();
  } else {
    for (size_t i = 0; i < subfolders.size(); ++i) work_.notify_one();
  }
}

bool FoldersAhead::Idle() const { return waiting_.empty() && listing_ == 0; }

std::optional<FolderListing> FoldersAhead::Take(const std::string& folder) {
  std::unique_lock lock(mutex_);
  auto slot = slots_.find(folder);
  if (slot == slots_.end()) return std::nullopt;
  if (slot->second.state == State::Waiting) {
    // Sooner listed by the search than waited for: the thread that comes
    // to it passes it by, and Add learns its place from the slot.
    slot->second.state = State::TakenBySearch;
    return std::nullopt;
  }
  ++watchers_;
  ready_.wait(lock, [&] {
    slot = slots_.find(folder);
    return stopping_ || slot == slots_.end() || slot->second.state != State::Listing;
  });
  --watchers_;
  if (slot == slots_.end() || slot->second.state != State::Done) return std::nullopt;
  FolderListing listing = std::move(slot->second.listing);
  slots_.erase(slot);
  // Threads wait for room only when it was full.
  if (held_-- == kMostListingsHeld) work_.notify_all();
  return listing;
}

void FoldersAhead::Add(const std::string& folder, const std::vector<std::string>& subfolders) {
  {
    std::lock_guard lock(mutex_);
    const auto slot = slots_.find(folder);
    // A folder that was never queued (reached first through another path
    // than the threads took, or past the limit) is the search's own, and
    // so is what lies below it.
    if (slot == slots_.end() || slot->second.state != State::TakenBySearch) return;
    std::vector<std::string> queued;
    queued.reserve(subfolders.size());
    for (const std::string& subfolder : subfolders)
      queued.push_back(WithTrailingSeparator(subfolder));
    const Place place = std::move(slot->second.place);
    slots_.erase(slot);
    QueueBelow(place, std::move(queued));
  }
}

void FoldersAhead::WaitUntilDone() {
  std::unique_lock lock(mutex_);
  ++watchers_;
  ready_.wait(lock, [&] {
    return threads_.empty() || Idle() || listed_ >= kMostFoldersListedAhead ||
           held_ >= kMostListingsHeld;
  });
  --watchers_;
}

size_t FoldersAhead::Listed() const { return listed_; }

void FoldersAhead::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    // Idle threads stay: the search may yet add the subfolders of a folder
    // it listed itself.
    ++idle_;
    work_.wait(lock, [&] {
      return stopping_ ||
             (!waiting_.empty() && held_ < kMostListingsHeld && listed_ < kMostFoldersListedAhead);
    });
    --idle_;
    if (stopping_) break;
    const std::string folder = waiting_.top().folder;
    waiting_.pop();
    // One the search took is its own, and gone once it told the subfolders.
    const auto found = slots_.find(folder);
    if (found == slots_.end() || found->second.state != State::Waiting) continue;
    // The element stays where it is while others come and go; an iterator
    // would not.
    Slot& slot = found->second;
    slot.state = State::Listing;
    ++listing_;
    lock.unlock();
    std::vector<std::string> subfolders;
    std::optional<FolderListing> listing;
    try {
      listing = List(folder, subfolders);
    } catch (...) {
      // Only ever a way to list sooner: the search lists this folder itself.
    }
    lock.lock();
    --listing_;
    if (listing && !stopping_) {
      slot.listing = std::move(*listing);
      slot.state = State::Done;
      ++held_;
      QueueBelow(slot.place, std::move(subfolders));
    } else {
      slots_.erase(folder);
    }
    if (watchers_ > 0) ready_.notify_all();
  }
}

FolderListing FoldersAhead::List(const std::string& folder, std::vector<std::string>& subfolders) {
  FolderListing listing;
  TDirectorySearch search;
  listing.openError = env_.OpenFolder(search, folder, listing.id);
  if (listing.openError != 0) return listing;
  {
    // Each real folder once, so that links leading back up end here too.
    std::lock_guard lock(seenMutex_);
    if (!seen_.insert(listing.id).second) return listing;
    ++listed_;
  }
  listing.listed = true;
  TSearchRec rec;
  int result = env_.FindFirst(search, folder, "*", kFolderPassMask, rec);
  for (; result == 0; result = env_.FindNext(search, rec)) {
    if (stopping_) throw ECancelled();
    if ((rec.Attr & faDirectory) != 0 && rec.Name[0] != '.')
      subfolders.push_back(WithTrailingSeparator(JoinPath(folder, rec.Name)));
    listing.entries.push_back(rec);
  }
  listing.end = result;
  return listing;
}

}  // namespace morvalin
