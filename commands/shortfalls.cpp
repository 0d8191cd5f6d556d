/*
 * Builds the single warning a command shows after its notice from the shortfalls it collected.
 * Each kind that is not empty adds one line, and lines are joined by line feeds. Each line gives a
 * count, the first path with line breaks escaped, and its reason. AddInReportOrder keeps as first
 * the path that CompareLines puts lowest, so the warning names the path the sorted report opens
 * with.
 */
#include "commands/shortfalls.h"

#include "commands/texts.h"
#include "platform/collation.h"

namespace morvalin {

void Shortfall::AddInReportOrder(const std::string& path, const std::string& reason) {
  // The post-increment tests the count from before this path, so the first call always takes it.
  // Later calls take a path only when it sorts strictly lower, so an equal one keeps the earlier
  // path.
  if (count++ == 0 || CompareLines(path, first) < 0) {
    first = path;
    firstReason = reason;
  }
}

namespace {

// Only exactly 1 takes the singular word, so a count of 0 reads as plural, for example "0
// duplicates".
std::string Counted(int64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string FirstOf(const Shortfall& shortfall) {
  // The closing period ends this clause as a sentence, so callers that add more text start a new
  // sentence after it.
  return "; the first, \"" + WithLineBreaksShown(shortfall.first) + "\": " + shortfall.firstReason +
         ".";
}

// The line feed goes only between lines, so the text has no leading or trailing line feed and an
// empty text takes the line as it is.
void AddLine(std::string& text, const std::string& line) {
  if (!text.empty()) text += "\n";
  text += line;
}

}  // namespace

std::string CommandShortfalls::WarningText() const {
  // The previous-list message, when set, always comes first, and the originals line follows it.
  std::string text = previousListTrashed;
  if (originals > 0) AddLine(text, OriginalsFoundText(originals, duplicates, originalsFolder));
  const std::string ofDuplicates = " of " + Counted(duplicates, "duplicate", "duplicates");
  if (!stayedInPlace.Empty()) {
    std::string line = std::to_string(stayedInPlace.count) + ofDuplicates + " stayed in place" +
                       FirstOf(stayedInPlace);
    // This line already ends with FirstOf's period, so a second sentence starts here and the
    // period added at the AddLine call closes it.
    line += std::string(" ") + kReportFileName + " lists all duplicates";
    if (!leftOutOfReport.Empty()) {
      line += " but " + Counted(leftOutOfReport.count, "whose name holds", "whose names hold") +
              " a line break";
    }
    AddLine(text, line + ".");
  } else if (!leftOutOfReport.Empty()) {
    AddLine(text, std::to_string(leftOutOfReport.count) + ofDuplicates + " left out of " +
                      kReportFileName + FirstOf(leftOutOfReport));
  }
  if (!pastSharedTrash.Empty()) {
    AddLine(text, Counted(pastSharedTrash.count, "duplicate", "duplicates") +
                      " went to a trash of this user's own" + FirstOf(pastSharedTrash));
  }
  if (!passedOverFolders.Empty()) {
    std::string line = Counted(passedOverFolders.count, "folder was", "folders were") +
                       " passed over" + FirstOf(passedOverFolders);
    // It is -1 unless a shorter hash list replaced a longer one, and -1 leaves this sentence out.
    if (hashListRecordsBefore >= 0) {
      line += std::string(" ") + kHashListFileName + " now holds " +
              std::to_string(hashListRecordsNow) + " records; it held " +
              std::to_string(hashListRecordsBefore) + " before.";
    }
    AddLine(text, line);
  }
  return text;
}

void ShowNoticeAndShortfalls(FrontEnd& ui, const std::string& notice,
                             const CommandShortfalls& shortfalls) {
  ui.ShowNotice(notice);
  const std::string warning = shortfalls.WarningText();
  // An empty warning means nothing fell short, so the user then sees only the notice.
  if (!warning.empty()) ui.ShowWarning(warning);
}

}  // namespace morvalin
