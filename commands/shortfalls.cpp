#include "commands/shortfalls.h"

#include "commands/texts.h"

namespace morvalin {

namespace {

// A path as a line of the warning: a line break in a name is shown as an
// escape, so the name cannot pass for lines of its own.
std::string ShownPath(const std::string& path) {
  std::string shown;
  shown.reserve(path.size());
  for (const char c : path) {
    if (c == '\r') {
      shown += "\\r";
    } else if (c == '\n') {
      shown += "\\n";
    } else {
      shown += c;
    }
  }
  return shown;
}

std::string Counted(int64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string FirstOf(const Shortfall& shortfall) {
  return "; the first, \"" + ShownPath(shortfall.first) + "\": " + shortfall.firstReason + ".";
}

void AddLine(std::string& text, const std::string& line) {
  if (!text.empty()) text += "\n";
  text += line;
}

}  // namespace

std::string CommandShortfalls::WarningText() const {
  std::string text;
  const std::string ofDuplicates = " of " + Counted(duplicates, "duplicate", "duplicates");
  if (!stayedInPlace.Empty()) {
    std::string line = std::to_string(stayedInPlace.count) + ofDuplicates + " stayed in place" +
                       FirstOf(stayedInPlace);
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
  if (!passedOverFolders.Empty()) {
    std::string line = Counted(passedOverFolders.count, "folder was", "folders were") +
                       " passed over" + FirstOf(passedOverFolders);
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
  if (!warning.empty()) ui.ShowWarning(warning);
}

}  // namespace morvalin
