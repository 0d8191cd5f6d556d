#include "commands/command_cache.h"

#include <optional>

#include "cache/cache_database.h"
#include "cache/cached_reading.h"

namespace morvalin {

struct CommandCache::State {
  State(const std::string& folder, CacheSettings settings)
      : database(folder, std::move(settings)), reading(database) {}
  CacheDatabase database;
  CachedReading reading;
  bool committed = false;
  bool closed = false;
};

CommandCache::CommandCache(const DigestSettings& settings) {
  if (!settings.cacheFolder) return;
  CacheSettings cache;
  cache.now = settings.cacheClock;
  state_ = std::make_unique<State>(*settings.cacheFolder, std::move(cache));
}

CommandCache::~CommandCache() {
  try {
    Commit();
    if (state_ && !state_->closed) state_->database.FinishCommitAndClose();
  } catch (...) {
    // Only an accelerator: nothing of it may stop the command or hide its
    // own error.
  }
}

void CommandCache::UseList(const TStringList& hashes, const LineLookup* listedForMove) {
  if (!state_) return;
  state_->reading.UseList(hashes);
  if (listedForMove != nullptr) {
    state_->reading.ReadInFullWhenListed(
        [listedForMove](std::string_view digest) { return listedForMove->Contains(digest); });
  }
}

ReadShortcuts* CommandCache::Shortcuts() { return state_ ? &state_->reading : nullptr; }

std::string CommandCache::WhyReadingEverything() const {
  if (!state_) return {};
  if (!state_->database.Usable()) return state_->database.Problem();
  const ListPrefilter* prefilter = state_->reading.Prefilter();
  return prefilter ? prefilter->WhyInactive() : std::string();
}

void CommandCache::Commit() {
  if (!state_ || state_->committed) return;
  state_->committed = true;
  // The cache's writer writes what was learnt while the command saves its
  // own file.
  state_->database.StartCommit();
}

void CommandCache::TellProblem(FrontEnd& ui) {
  if (!state_) return;
  if (!state_->closed) {
    state_->closed = true;
    state_->database.FinishCommitAndClose();
  }
  const std::string problem = state_->database.Problem();
  if (!problem.empty()) ui.ShowCacheProblem(kCacheProblemPrefix + problem);
}

}  // namespace morvalin
