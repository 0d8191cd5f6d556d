#include "commands/command_cache.h"

#include <optional>
#include <system_error>
#include <utility>

#include "cache/cache_database.h"
#include "cache/cached_reading.h"

namespace morvalin {

namespace {

int64_t SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

struct CommandCache::State {
  State(const std::string& folder, CacheSettings settings,
        const std::function<std::optional<int64_t>()>& dirtyPageHold)
      : database(folder, std::move(settings)), reading(database, {}, dirtyPageHold) {}
  CacheDatabase database;
  CachedReading reading;
  bool committed = false;
  bool closed = false;
};

CommandCache::CommandCache(const DigestSettings& settings, const std::string& folder, Env& env,
                           const CommandMonitor* monitor)
    : monitor_(monitor) {
  if (!settings.cacheFolder) return;
  CacheSettings cache;
  cache.now = settings.cacheClock;
  cache.vfs = settings.cacheVfs;
  if (settings.cacheBusyTimeout) cache.busyTimeout = *settings.cacheBusyTimeout;
  cache.stopRequested = [this] { return monitor_ != nullptr && monitor_->CancelRequested(); };
  cache.stopWaiting = [this] {
    return (monitor_ != nullptr && monitor_->CancelRequested()) ||
           SteadyNs() >= giveUpWaitingAt_.load(std::memory_order_relaxed);
  };
  std::optional<uint64_t> device;
  if (FileId id; env.GetFolderId(folder, id) == 0) device = id.device;
  auto open = [this, at = *settings.cacheFolder, cache = std::move(cache), device,
               hold = settings.dirtyPageHold]() mutable {
    try {
      state_ = std::make_unique<State>(at, std::move(cache), hold);
      // Many stamps take a while to read; the first lookup needs them.
      if (device) state_->database.PreloadStampsOf(*device);
      // Waits during the run (rare: a device met late) may take their time.
      giveUpWaitingAt_ = INT64_MAX;
    } catch (...) {
      openingError_ = std::current_exception();
    }
  };
  try {
    opening_ = std::thread(std::move(open));
  } catch (const std::system_error&) {
    // No thread to be had: opened here, before the search.
    open();
  }
}

void CommandCache::CommandWaits() {
  giveUpWaitingAt_ = SteadyNs() + std::chrono::nanoseconds(kGrace).count();
}

CommandCache::State* CommandCache::Opened() {
  if (opening_.joinable()) {
    CommandWaits();
    opening_.join();
  }
  if (openingError_) std::rethrow_exception(std::exchange(openingError_, nullptr));
  return state_.get();
}

CommandCache::~CommandCache() {
  try {
    Opened();
    Commit();
    CommandWaits();
    if (state_ && !state_->closed) state_->database.FinishCommitAndClose();
  } catch (...) {
    // Only an accelerator: nothing of it may stop the command or hide its
    // own error.
  }
}

void CommandCache::UseList(const HashList& hashes, bool moving) {
  if (!Opened()) return;
  state_->reading.UseList(hashes);
  if (moving) {
    state_->reading.ReadInFullWhenListed(
        [&hashes](std::string_view digest) { return hashes.Contains(digest); });
  }
}

ReadShortcuts* CommandCache::Shortcuts() {
  if (!Opened()) return nullptr;
  // On the command's thread, before the threads that look files up begin.
  state_->database.BeginLookups();
  return &state_->reading;
}

std::string CommandCache::WhyReadingEverything() {
  if (!Opened()) return {};
  if (!state_->database.Usable()) return state_->database.Problem();
  const ListPrefilter* prefilter = state_->reading.Prefilter();
  return prefilter ? prefilter->WhyInactive() : std::string();
}

void CommandCache::Commit() {
  if (!Opened() || state_->committed) return;
  state_->committed = true;
  // The cache's writer writes what was learnt while the command saves its
  // own file.
  state_->database.StartCommit();
}

void CommandCache::TellProblem(FrontEnd& ui) {
  if (!Opened()) return;
  if (!state_->closed) {
    state_->closed = true;
    CommandWaits();
    state_->database.FinishCommitAndClose();
  }
  const std::string problem = state_->database.Problem();
  if (!problem.empty()) ui.ShowCacheProblem(kCacheProblemPrefix + problem);
}

}  // namespace morvalin
