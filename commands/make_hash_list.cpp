#include "commands/make_hash_list.h"

#include <stdexcept>
#include <utility>
#include <vector>

#include "commands/command_cache.h"
#include "commands/command_steps.h"
#include "commands/texts.h"
#include "platform/errors.h"
#include "store/hash_list.h"
#include "store/sorted_digests.h"

namespace morvalin {

namespace {

// With folders passed over, a new hash list may hold fewer records than
// the one it replaces because of them; the warning then says so. An old
// list that cannot be read is no reason to stop.
void NoteShorterHashList(const std::string& path, int records, CommandShortfalls& shortfalls,
                         Env& env) {
  HashList old;
  try {
    old.LoadFromFile(path, env);
  } catch (const Exception&) {
    return;
  }
  if (records >= old.Count()) return;
  shortfalls.hashListRecordsBefore = old.Count();
  shortfalls.hashListRecordsNow = records;
}

}  // namespace

void MakeNewHashList(FrontEnd& ui, const std::string& chosenFolder, const std::string& listsFolder,
                     const DigestSettings& digest, Env& env) {
  CommandMonitor& monitor = ui.Monitor();
  monitor.Reset();
  monitor.ThrowIfCancelled();

  // Asked before the long work, so that a list that cannot be saved is
  // reported at once; the save checks again.
  const std::string hashListPath = listsFolder + kHashListFileName;
  env.CheckCanReplace(hashListPath);

  CommandShortfalls shortfalls;
  CommandCache cache(digest, chosenFolder, env, &monitor);
  std::vector<HashList::Digest> found;
  {
    const TStringList files = SearchTextures(ui, chosenFolder, shortfalls, env);
    monitor.SetReadingNote(cache.WhyReadingEverything());
    // A file that cannot be read stops the command here, before the old
    // hash list is touched. Digests are kept as values, not as lines.
    DigestPipeline digests(
        files, monitor, DigestOptionsFor(digest, chosenFolder, files, env, cache.Shortcuts()), env);
    found.reserve(static_cast<size_t>(files.Count()));
    for (int i = 0; i < files.Count(); ++i) {
      HashList::Digest value;
      if (!HashList::ParseLowerDigest(digests.Next(), value))
        throw std::logic_error("a digest that is not 32 lowercase hexadecimal digits");
      found.push_back(value);
    }
  }
  cache.Commit();
  monitor.Start(CommandPhase::Writing);
  const SortedDigests list(std::move(found));
  monitor.ThrowIfCancelled();
  if (!shortfalls.passedOverFolders.Empty())
    NoteShorterHashList(hashListPath, list.Count(), shortfalls, env);
  list.SaveToFile(hashListPath, env);
  ui.SetStatusText(RecordCountStatusText(list.Count()));
  ShowNoticeAndShortfalls(ui, kHashListDoneNotice, shortfalls);
  cache.TellProblem(ui);
}

}  // namespace morvalin
