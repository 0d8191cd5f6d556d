#include "commands/duplicate_scan.h"

#include <memory>
#include <optional>
#include <unordered_set>
#include <utility>

#include "commands/command_cache.h"
#include "commands/command_steps.h"
#include "commands/hash_list_source.h"
#include "commands/recycle_bin.h"
#include "commands/shortfalls.h"
#include "commands/texts.h"
#include "platform/errors.h"
#include "platform/system_error.h"
#include "scan/digest/get_file_hash.h"
#include "store/hash_list.h"

namespace morvalin {

namespace {

// The chosen folder of a move run, by device and inode, so that a link
// inside it that leads elsewhere is told apart.
struct ChosenFolder {
  std::optional<FileIdentity> identity;
  std::string error;  // why it could not be examined
};

// Why the duplicate `path`, read as `read`, must stay where it is; nothing
// when it may go to the trash. Asked just before the trash is, which checks
// again on its own that the file is still `expected`, set here.
// `anotherNameTrashed`: this run has trashed the same file under another
// name (a hard link). That move changed the file's status-change time and
// nothing else; size and modification time must still be those read.
std::optional<std::string> ReasonToKeep(Env& env, const std::string& chosenFolder,
                                        const std::string& path, const FileDigest& read,
                                        const ChosenFolder& folder,
                                        const std::optional<std::string>& original,
                                        bool anotherNameTrashed, FileIdentity& expected) {
  if (read.changedWhileRead) return kChangedWhileReadReason;
  // Only bytes read in this run may send a file to the trash; the cache's
  // own rule already reads such files, this keeps any slip of it harmless.
  if (read.source != DigestSource::ReadInFull) return kNotReadInFullReason;
  // Gone already, for instance trashed under another name (a link or a
  // loop leads to it twice).
  const FileExistence found = env.FileExistsFollowingLinks(path);
  if (found.failure) return found.failure.text;
  if (!found.exists) return kNoFileReason;
  if (!folder.identity) return folder.error;
  std::string error;
  switch (env.PlaceInFolder(path, *folder.identity, error)) {
    case Placement::Inside:
      break;
    case Placement::Outside: {
      // Said with the folder link that leads out, where there is one: the
      // path itself starts with the chosen folder.
      const std::optional<FolderLink> link = env.FolderLinkLeadingOut(chosenFolder, path);
      if (link) return ReachedThroughLinkReason(link->link, link->target);
      return kOutsideFolderReason;
    }
    case Placement::Unknown:
      return error;
  }
  if (original) return original;
  const std::optional<FileIdentity> now = env.IdentifyPath(path, error);
  if (!now) return error;
  expected = read.identity;
  if (anotherNameTrashed) expected.statusChangedNs = now->statusChangedNs;
  if (*now != expected) return kChangedSinceReadReason;
  return std::nullopt;
}

// What a move run that stopped part-way had done, to be added to the
// reason it stopped. Files went to the trash: the duplicates found until
// then are written to the report, every moved file among them, so that the
// user can find and restore them; unless writing the report is what failed.
std::string NoteOfStoppedMove(TStringList& duplicates, const std::string& reportPath, Env& env,
                              int64_t moved, bool reportFailed) {
  std::string note = MovedBeforeStopText(moved);
  if (reportFailed) return note;
  try {
    duplicates.Sort();
    duplicates.SaveToFile(reportPath, env);
    return note + "; " + ListedBeforeStopText(duplicates.Count());
  } catch (const Exception& e) {
    return note + "; " + ReportNotWrittenText(e.what());
  }
}

// `path` read once more, whole, on the command's thread; nothing when it
// cannot be. For a second name of a file this run trashed under another:
// that move changes the file's status-change time, and when it fell within
// this name's read ahead, the read looks as if the file changed meanwhile.
// No move of ours runs now, so a change seen this time is a real one.
std::optional<FileDigest> ReadAgain(const std::string& path, Env& env) {
  try {
    const std::unique_ptr<ReadableFile> file = env.NewReadableFile(path);
    TIdHashMessageDigest5 engine;
    TIdFileStream stream(*file);
    FileDigest again;
    again.digest = GetStreamHash(engine, stream);
    again.identity = file->Identity();
    again.changedWhileRead = file->ChangedWhileRead();
    return again;
  } catch (const Exception&) {
    return std::nullopt;
  }
}

}  // namespace

void ScanForDuplicates(FrontEnd& ui, const std::string& chosenFolder,
                       const std::string& listsFolder, ScanMode mode, const DigestSettings& digest,
                       Env& env) {
  CommandMonitor& monitor = ui.Monitor();
  monitor.Reset();
  monitor.ThrowIfCancelled();

  // A missing hash list is reported before the search, which may be long.
  HashList hashes;
  hashes.LoadFromFile(listsFolder + kHashListFileName, env);

  ChosenFolder chosen;
  if (mode == ScanMode::Move) chosen.identity = env.IdentifyPath(chosenFolder, chosen.error);
  // The textures the list was made from are never moved: decided by the
  // record beside the list and the folders as this run finds them. A test
  // run only counts them, so a damaged record does not hold it up.
  OriginalsGuard originals;
  if (mode == ScanMode::Move) {
    originals = GuardOriginals(listsFolder, env);
  } else {
    try {
      originals = GuardOriginals(listsFolder, env);
    } catch (const Exception&) {
    }
  }
  if (mode == ScanMode::Move && originals.Active() && chosen.identity) {
    std::string error;
    const bool same = originals.IsOneOf(*chosen.identity);
    if (same || originals.Place(env, chosenFolder, error) == Placement::Inside)
      throw Exception(OriginalsFolderRefusedText(chosenFolder, originals.Folder(), same));
  }

  CommandShortfalls shortfalls;
  if (originals.Active()) shortfalls.originalsFolder = originals.Folder();
  // Opened while the search runs.
  CommandCache cache(digest, chosenFolder, env, &monitor);
  const TStringList files = SearchTextures(ui, chosenFolder, shortfalls, env);
  // Before any file is read or moved: a report that cannot be saved is
  // reported now, not after the work. The save checks again.
  const std::string reportPath = listsFolder + kReportFileName;
  env.CheckCanReplace(reportPath);
  // Files that cannot be duplicates are passed over; a move run reads
  // every file it may trash.
  cache.UseList(hashes, mode == ScanMode::Move);
  monitor.SetReadingNote(cache.WhyReadingEverything());

  TStringList duplicates;
  uint64_t duplicateBytes = 0;
  int64_t moved = 0;
  // Files sent to the trash, by device and inode: a link or a loop may lead
  // to one of them again under another name.
  std::unordered_set<FileId, FileIdHash> trashed;
  bool saving = false;  // the report's own save is under way
  try {
    {
      DigestPipeline digests(files, monitor,
                             DigestOptionsFor(digest, chosenFolder, files, env, cache.Shortcuts()),
                             env);
      for (int i = 0; i < files.Count(); ++i) {
        FileDigest read = digests.NextFile();
        if (read.PassedOver() || !hashes.Contains(read.digest)) continue;
        const std::string& path = files[i];
        ++shortfalls.duplicates;
        duplicateBytes += read.identity.size;
        if (HoldsLineBreak(path)) {
          // It would forge lines of the report, and is never moved either.
          shortfalls.leftOutOfReport.AddInReportOrder(path, kLineBreakReason);
          if (mode == ScanMode::Move) {
            shortfalls.stayedInPlace.AddInReportOrder(path, kLineBreakReason);
          }
          continue;
        }
        duplicates.Add(path);
        // The checks look at the very name the trash will be given.
        const std::string fullPath = FullPathName(path);
        std::optional<std::string> original;
        if (originals.Active()) {
          std::string error;
          switch (originals.Place(env, fullPath, error)) {
            case Placement::Inside:
              ++shortfalls.originals;
              original = kOriginalReason;
              break;
            case Placement::Unknown:
              original = std::move(error);
              break;
            case Placement::Outside:
              break;
          }
        }
        if (mode != ScanMode::Move) continue;
        // A file that stays is still listed: the report lists duplicates.
        const FileId file = read.identity;
        // Gone already: trashed under another name. Where the system cannot
        // tell, the checks below give its reason.
        bool anotherNameTrashed = trashed.contains(file);
        if (anotherNameTrashed) {
          const FileExistence found = env.FileExistsFollowingLinks(fullPath);
          if (!found.exists && !found.failure) continue;
          if (read.changedWhileRead) {
            // Judged on the new read alone, status-change time included.
            std::optional<FileDigest> again = ReadAgain(fullPath, env);
            if (again && static_cast<const FileId&>(again->identity) == file &&
                hashes.Contains(again->digest)) {
              read = std::move(*again);
              anotherNameTrashed = false;
            }
          }
        }
        FileIdentity expected;
        std::optional<std::string> keep = ReasonToKeep(env, chosenFolder, fullPath, read, chosen,
                                                       original, anotherNameTrashed, expected);
        if (!keep) {
          // The trash walks down from the chosen folder to the file by the
          // names the search found, so it is handed both as they were.
          TrashResult result =
              MoveToRecycleBin({chosenFolder, *chosen.identity, path, expected}, env);
          if (result) {
            ++moved;
            trashed.insert(file);
            if (!result.note.empty())
              shortfalls.pastSharedTrash.AddInReportOrder(path, result.note);
            continue;
          }
          keep = std::move(result.reason);
        }
        shortfalls.stayedInPlace.AddInReportOrder(path, *keep);
      }
    }
    cache.Commit();
    monitor.Start(CommandPhase::Writing);
    duplicates.Sort();
    monitor.ThrowIfCancelled();
    saving = true;
    duplicates.SaveToFile(reportPath, env);
  } catch (Exception& e) {
    // What went to the trash stays there; the user must hear of it. A run
    // that stopped before any move leaves the earlier report as it was.
    if (moved > 0) e.AddNote(NoteOfStoppedMove(duplicates, reportPath, env, moved, saving));
    throw;
  }
  ui.ShowCounts(ScanCountsText(files.Count(), shortfalls.duplicates, duplicateBytes,
                               mode == ScanMode::Move, moved, shortfalls.stayedInPlace.count));
  ShowNoticeAndShortfalls(ui, kReportDoneNotice, shortfalls);
  cache.TellProblem(ui);
}

}  // namespace morvalin
