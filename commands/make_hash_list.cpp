#include "commands/make_hash_list.h"

#include "commands/command_cache.h"
#include "commands/command_steps.h"
#include "commands/texts.h"
#include "platform/errors.h"

namespace morvalin {

namespace {

// With folders passed over, a new hash list may hold fewer records than
// the one it replaces because of them; the warning then says so. An old
// list that cannot be read is no reason to stop.
void NoteShorterHashList(const std::string& path, int records, CommandShortfalls& shortfalls,
                         Env& env) {
  TStringList old;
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
  CommandCache cache(digest, chosenFolder, env);
  TStringList list = SearchTextures(ui, chosenFolder, shortfalls, env);
  monitor.SetReadingNote(cache.WhyReadingEverything());
  {
    // Each path is replaced by its digest; a file that cannot be read stops
    // the command here, before the old hash list is touched.
    DigestPipeline digests(
        list, monitor, DigestOptionsFor(digest, chosenFolder, list, env, cache.Shortcuts()), env);
    for (int i = 0; i < list.Count(); ++i) list.Put(i, digests.Next());
  }
  cache.Commit();
  monitor.Start(CommandPhase::Writing);
  SortUnique(list);
  monitor.ThrowIfCancelled();
  if (!shortfalls.passedOverFolders.Empty())
    NoteShorterHashList(hashListPath, list.Count(), shortfalls, env);
  list.SaveToFile(hashListPath, env);
  ui.SetStatusText(RecordCountStatusText(list.Count()));
  ShowNoticeAndShortfalls(ui, kHashListDoneNotice, shortfalls);
  cache.TellProblem(ui);
}

}  // namespace morvalin
