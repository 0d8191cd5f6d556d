#include "commands/texts.h"

#include "platform/trash.h"

namespace morvalin {

std::string IntToText(int32_t value) { return std::to_string(value); }

std::string RecordCountStatusText(int32_t count) {
  return std::string(kStatusPrefix) + IntToText(count) + " records";
}

std::string MovedBeforeStopText(int64_t moved) {
  return std::to_string(moved) + (moved == 1 ? " file had" : " files had") +
         " already gone to the " + kTrashName;
}

std::string ListedBeforeStopText(int64_t listed) {
  return std::string(kReportFileName) + " lists the " + std::to_string(listed) +
         (listed == 1 ? " duplicate" : " duplicates") + " found before the stop";
}

std::string ReportNotWrittenText(const std::string& why) {
  return std::string(kReportFileName) + " could not be written: " + why;
}

std::string WithLineBreaksShown(const std::string& path) {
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

std::string ReachedThroughLinkReason(const std::string& link, const std::string& target) {
  return "it is reached through the folder link " + WithLineBreaksShown(link) +
         ", which leads to " + WithLineBreaksShown(target);
}

}  // namespace morvalin
