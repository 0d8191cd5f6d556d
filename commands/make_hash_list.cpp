#include "commands/make_hash_list.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "commands/command_cache.h"
#include "commands/command_steps.h"
#include "commands/hash_list_source.h"
#include "commands/recycle_bin.h"
#include "commands/texts.h"
#include "platform/errors.h"
#include "platform/path_text.h"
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

// The folder `path` lies in, as the trash is handed it: without a trailing
// separator, a root keeping its own.
std::string FolderOf(const std::string& path) {
  return WithoutTrailingSeparator(FolderPartOf(path));
}

// Copies `from` whole to `to`; false, with why, when it cannot be.
bool CopyWhole(const std::string& from, const std::string& to, Env& env, std::string& why) {
  try {
    const std::unique_ptr<ReadableFile> source = env.NewReadableFile(from);
    const std::unique_ptr<WritableFile> copy = env.NewWritableFile(to);
    std::vector<char> buffer(size_t{1} << 16);
    while (const size_t got = source->Read(buffer.data(), buffer.size()))
      copy->Write(buffer.data(), got);
    copy->Commit();
    return true;
  } catch (const Exception& e) {
    why = e.what();
    return false;
  }
}

// A new list without a record would take the place of `path`, which holds
// some: the old one goes to the trash first, from where the user can take
// it back, or, where the trash will not take it, is copied beside the new
// one. When neither can be done, nothing is replaced. Returns the warning's
// line; empty when there was nothing to keep.
std::string MovePreviousListAside(const std::string& path, const std::string& chosenFolder,
                                  Env& env) {
  if (env.FileSizeOrZero(path) == 0) return {};
  TStringList old;
  int64_t records = 0;
  try {
    old.LoadFromFile(path, env);
    records = old.Count();
  } catch (const Exception&) {
    // Unreadable now, yet not empty: kept all the same.
    records = -1;
  }
  if (records == 0) return {};
  std::string error;
  const std::string folder = FolderOf(path);
  const std::optional<FileIdentity> folderId = env.IdentifyPath(folder, error);
  std::optional<FileIdentity> listId;
  if (folderId) listId = env.IdentifyPath(path, error);
  if (listId) {
    const TrashResult result = MoveToRecycleBin({folder, *folderId, path, *listId}, env);
    if (result) return PreviousListTrashedText(chosenFolder, records);
    error = result.reason;
  }
  const std::string copy = path + kPreviousListSuffix;
  std::string why;
  if (CopyWhole(path, copy, env, why))
    return PreviousListCopiedText(chosenFolder, records, copy, error);
  throw Exception(PreviousListKeptText(chosenFolder, records,
                                       error + "; nor copied to \"" + copy + "\": " + why));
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
  env.CheckCanReplace(listsFolder + kHashListSourceFileName);
  // The folder the list is made from, as it is when it is searched.
  std::string error;
  const std::optional<FileIdentity> chosenId = env.IdentifyPath(chosenFolder, error);
  if (!chosenId) throw Exception("Folder \"" + chosenFolder + "\" cannot be examined. " + error);
  // A record that cannot be read is replaced like any other.
  std::vector<HashListSource> sources;
  try {
    sources = LoadHashListSources(listsFolder, env);
  } catch (const Exception&) {
  }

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
  const auto searched = static_cast<int64_t>(found.size());
  monitor.Start(CommandPhase::Writing);
  const SortedDigests list(std::move(found));
  monitor.ThrowIfCancelled();
  if (!shortfalls.passedOverFolders.Empty())
    NoteShorterHashList(hashListPath, list.Count(), shortfalls, env);
  if (list.Count() == 0)
    shortfalls.previousListTrashed = MovePreviousListAside(hashListPath, chosenFolder, env);
  // The record names the old folders and the new one until the new list is
  // in place, so a stop between the two files leaves both guarded.
  const HashListSource made{chosenFolder, *chosenId};
  const bool replacing = !sources.empty() && sources != std::vector<HashListSource>{made};
  if (std::find(sources.begin(), sources.end(), made) == sources.end()) sources.push_back(made);
  SaveHashListSources(listsFolder, sources, env);
  list.SaveToFile(hashListPath, env);
  if (replacing) SaveHashListSources(listsFolder, {made}, env);
  ui.SetStatusText(RecordCountStatusText(list.Count()));
  ui.ShowCounts(HashListCountsText(searched, list.Count()));
  ShowNoticeAndShortfalls(ui, kHashListDoneNotice, shortfalls);
  cache.TellProblem(ui);
}

}  // namespace morvalin
