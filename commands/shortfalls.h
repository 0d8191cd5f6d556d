// What a command meant to do and left undone. The command collects it while
// it runs and tells the user in one warning after its notice.
#pragma once

#include <cstdint>
#include <string>

#include "commands/front_end.h"

namespace morvalin {

// A count of things that fell short, with the first of them and why.
struct Shortfall {
  int64_t count = 0;
  std::string first;        // the path of the first
  std::string firstReason;  // why it fell short

  void Add(const std::string& path, const std::string& reason) {
    if (count++ == 0) {
      first = path;
      firstReason = reason;
    }
  }
  // As Add, but the first is the one the sorted report lists first, found
  // as the report's sort would order it (ties keep the earlier).
  void AddInReportOrder(const std::string& path, const std::string& reason);
  bool Empty() const { return count == 0; }
};

struct CommandShortfalls {
  // Folders the texture search passed over (both commands).
  Shortfall passedOverFolders;
  // Duplicates the scan found.
  int64_t duplicates = 0;
  // Duplicates of a move run that were not moved.
  Shortfall stayedInPlace;
  // Duplicates left out of the report, as a list file cannot hold their
  // names.
  Shortfall leftOutOfReport;
  // A hash list replaced by a shorter one while folders were passed over:
  // the records it held before (-1 when that did not happen) and now.
  int64_t hashListRecordsBefore = -1;
  int64_t hashListRecordsNow = 0;
  // Duplicates moved past a shared trash that failed its checks (to a trash
  // of the user's own on that disk): its administrator should hear of it.
  Shortfall pastSharedTrash{};
  // A new list without a record took the place of one that had some, which
  // went to the trash: what the warning says of it.
  std::string previousListTrashed = {};
  // Duplicates inside the folder the hash list was made from, and that
  // folder.
  int64_t originals = 0;
  std::string originalsFolder = {};

  // The warning, or nothing when nothing fell short.
  std::string WarningText() const;
};

// Shows the command's notice, then its warning when something fell short.
void ShowNoticeAndShortfalls(FrontEnd& ui, const std::string& notice,
                             const CommandShortfalls& shortfalls);

}  // namespace morvalin
