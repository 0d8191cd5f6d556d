// The cache a command reads through: opened for the command, written once
// at its end, and only ever a way to read less. Where the settings ask for
// none (and in the Windows program) every file is read in full.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <thread>

#include "commands/digest_settings.h"
#include "commands/front_end.h"
#include "platform/env.h"
#include "scan/batch/read_shortcuts.h"
#include "scan/command_monitor.h"
#include "store/hash_list.h"

namespace morvalin {

// What the command line and the window say once, after the notice.
inline constexpr const char* kCacheProblemPrefix = "The cache could not be used: ";

class CommandCache {
 public:
  // Opens the cache, and reads what it knows of the files on the file
  // system of `folder` (the folder searched), on a thread of its own: the
  // command searches meanwhile. Every call below waits for it first. Where
  // another instance holds the file, the cache waits while the command has
  // other work, and from the moment the command waits for it (the opening
  // not done, or the last commit) kGrace more at most, then goes on
  // without. A cancel on `monitor` ends every wait for a lock and every
  // read of the cache.
  CommandCache(const DigestSettings& settings, const std::string& folder, Env& env,
               const CommandMonitor* monitor = nullptr);
  // Writes what was learnt when Finish was not reached (an error or a
  // stop): what was read is true all the same.
  ~CommandCache();
  CommandCache(const CommandCache&) = delete;
  CommandCache& operator=(const CommandCache&) = delete;

  // For a scan against `hashes` (which must outlive this object); in a move
  // run, `moving`.
  void UseList(const HashList& hashes, bool moving);
  // What the pipeline may leave unread; nothing without a cache.
  ReadShortcuts* Shortcuts();
  // Why every file is read in full although the cache is on (for the
  // progress display); empty otherwise.
  std::string WhyReadingEverything();

  // Writes what the run learnt, beside what the command does next; done
  // by TellProblem and the destructor.
  void Commit();
  // After the command's notice and warning: says once why the cache could
  // not be used, when it could not.
  void TellProblem(FrontEnd& ui);

 private:
  struct State;
  // Waits for the opening.
  State* Opened();

  // Long enough for another instance's commit, far shorter than a run.
  static constexpr std::chrono::milliseconds kGrace{100};

  // From now on the cache waits for no lock past kGrace.
  void CommandWaits();

  const CommandMonitor* const monitor_;
  // When a wait for another instance is given up (steady clock, ns).
  std::atomic<int64_t> giveUpWaitingAt_{INT64_MAX};
  std::unique_ptr<State> state_;
  std::thread opening_;
  std::exception_ptr openingError_;
};

}  // namespace morvalin
