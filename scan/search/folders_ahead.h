// Lists the folders below a searched one ahead of the search, several at a
// time on threads of its own, and keeps each listing until the search takes
// it: a tree held in memory is listed on all cores instead of one, and on a
// tree the system has not read lately the folders' blocks come from the
// device many at once. Each listing is made through the Env exactly as the
// search makes its own (the open, its identity, every entry and the result
// that ended it), so the search finds what it would have found listing the
// folder itself at that moment.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <queue>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/dir_listing.h"
#include "platform/env.h"
#include "platform/file_identity.h"
#include "scan/search/brief_wait_mutex.h"

namespace morvalin {

// Threads listing at once: on a disk they wait on the device, in memory
// each lists on a core of its own.
inline constexpr unsigned kFoldersAheadThreads = 8;
// Folders listed at most, so that a tree the search is stopped in early, or
// one reached again and again through mounts, costs no more than this.
inline constexpr size_t kMostFoldersListedAhead = 1'000'000;
// Listings kept for the search at most; the threads wait beyond, so that
// the memory they hold stays small whatever the tree.
inline constexpr size_t kMostListingsHeld = 4096;

// One folder as OpenFolder, FindFirst and FindNext gave it.
struct FolderListing {
  int openError = 0;  // OpenFolder's; nothing else is set when it failed
  FileId id;
  // False when the threads had listed this very folder before, through
  // another path: nothing of it was listed again.
  bool listed = false;
  std::vector<TSearchRec> entries;  // as delivered, up to the end
  int end = 0;                      // what ended the listing: its end, or an error
};

class FoldersAhead {
 public:
  // Starts listing the tree below `folder` (which ends with a separator)
  // through `env`, which must outlive this object. The threads take the
  // folders in the order the search comes to them (a folder's own listing,
  // then each subfolder's tree), each real folder once (by identity, so
  // loops and diamonds end), and pass over folders beginning with "." as
  // the search does.
  FoldersAhead(Env& env, const std::string& folder, unsigned threads = kFoldersAheadThreads);
  // Stops after each thread's current step and waits for the threads.
  ~FoldersAhead();
  FoldersAhead(const FoldersAhead&) = delete;
  FoldersAhead& operator=(const FoldersAhead&) = delete;

  // The listing of `folder` (ending with a separator), waiting for a thread
  // that is at it. Nothing when no thread has begun it: the search lists
  // the folder itself then, and tells its subfolders with Add.
  std::optional<FolderListing> Take(const std::string& folder);
  // The subfolders of `folder`, which the search listed itself after Take
  // gave nothing, in listing order, to be listed ahead in their turn.
  void Add(const std::string& folder, const std::vector<std::string>& subfolders);

  // Waits until every folder below the first was listed (or the limit
  // reached, or the room for listings is full); the search itself never
  // waits for that.
  void WaitUntilDone();
  // Folders listed so far.
  size_t Listed() const;

 private:
  // Where a folder comes in the search's order: the index of each folder
  // on the way down among its parent's subfolders.
  using Place = std::vector<uint32_t>;
  enum class State { Waiting, TakenBySearch, Listing, Done };
  struct Slot {
    State state = State::Waiting;
    Place place;
    FolderListing listing;
  };
  struct Queued {
    Place place;
    std::string folder;
    // The search's next folder first.
    bool operator<(const Queued& other) const { return place > other.place; }
  };

  void Run();
  // Under the lock: queues `folder` unless it is known already.
  void Queue(std::string folder, Place place);
  // Under the lock: queues the subfolders of the folder at `place`.
  void QueueBelow(const Place& place, std::vector<std::string> subfolders);
  bool Idle() const;
  FolderListing List(const std::string& folder, std::vector<std::string>& subfolders);

  Env& env_;
  // Taken by every thread and the search, briefly, once or twice for each
  // folder.
  mutable BriefWaitMutex mutex_;
  std::condition_variable_any work_;   // the threads wait for a folder or for room
  std::condition_variable_any ready_;  // the search waits for a listing
  std::priority_queue<Queued> waiting_;
  std::unordered_map<std::string, Slot> slots_;
  // The folders listed, under a lock of their own: each thread asks it once
  // for each folder, between two takings of the first.
  BriefWaitMutex seenMutex_;
  std::unordered_set<FileId, FileIdHash> seen_;
  size_t listing_ = 0;  // threads in a listing
  std::atomic<size_t> listed_{0};
  size_t held_ = 0;      // listings done and not taken
  size_t idle_ = 0;      // threads waiting for work
  size_t watchers_ = 0;  // callers waiting on ready_
  std::atomic<bool> stopping_{false};
  std::vector<std::thread> threads_;
};

}  // namespace morvalin
