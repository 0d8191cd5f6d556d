/*
 * Builds the texts the program shows the user: counts with a singular or plural word, notices
 * about a previous hash list, about originals and about stopped runs, and byte sizes in binary
 * units. Every path placed in a text goes through WithLineBreaksShown, so a name holding a line
 * break shows as an escape and not as lines of its own. File names and the trash's name come from
 * constants, so every text follows them.
 */
#include "commands/texts.h"

#include <iterator>

#include "platform/trash.h"

namespace morvalin {

std::string IntToText(int32_t value) { return std::to_string(value); }

std::string RecordCountStatusText(int32_t count) {
  return std::string(kStatusPrefix) + IntToText(count) + " records";
}

// Only exactly 1 takes the singular, so 0 reads "0 files had".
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

namespace {

std::string Records(int64_t records) {
  return std::to_string(records) + (records == 1 ? " record" : " records");
}

}  // namespace

std::string PreviousListTrashedText(const std::string& folder, int64_t records) {
  // A negative record count drops the ", with N records," clause entirely. A count of 0 still
  // prints ", with 0 records,".
  return "No texture was found below \"" + WithLineBreaksShown(folder) + "\"; the previous " +
         kHashListFileName + (records >= 0 ? ", with " + Records(records) + "," : std::string()) +
         " was moved to the " + kTrashName + ", from where it can be restored.";
}

std::string PreviousListCopiedText(const std::string& folder, int64_t records,
                                   const std::string& copy, const std::string& why) {
  // The records clause follows the same rule as above. `copy` is escaped like the folder because
  // it is a path too.
  return "No texture was found below \"" + WithLineBreaksShown(folder) + "\"; the previous " +
         kHashListFileName + (records >= 0 ? ", with " + Records(records) + "," : std::string()) +
         " is kept as \"" + WithLineBreaksShown(copy) + "\" (the " + kTrashName +
         " did not take it: " + why + ").";
}

std::string PreviousListKeptText(const std::string& folder, int64_t records,
                                 const std::string& why) {
  // With a negative count, the ", with N records" part is left out here as well.
  return std::string(kHashListFileName) + " was kept as it was" +
         (records >= 0 ? ", with " + Records(records) : std::string()) +
         ": no texture was found below \"" + WithLineBreaksShown(folder) +
         "\", and the previous list could not be moved to the " + kTrashName + ": " + why;
}

std::string OriginalsFolderRefusedText(const std::string& chosenFolder,
                                       const std::string& sourceFolder, bool same) {
  std::string text = "Nothing was moved: \"" + WithLineBreaksShown(chosenFolder) + "\" ";
  // When `same` is true, the chosen folder is the source itself; otherwise the source is named as
  // well, as the folder that contains it.
  text += same ? "is the folder "
               : "lies inside \"" + WithLineBreaksShown(sourceFolder) + "\", the folder ";
  return text + kHashListFileName +
         " was made from, so every texture in it is one the hash list was made from";
}

std::string OriginalsFoundText(int64_t originals, int64_t duplicates,
                               const std::string& sourceFolder) {
  // Each count picks its own word form. For example, 1 and 3 give "1 of 3 duplicates lies ... it
  // is an original".
  return std::to_string(originals) + " of " + std::to_string(duplicates) +
         (duplicates == 1 ? " duplicate" : " duplicates") + (originals == 1 ? " lies" : " lie") +
         " inside \"" + WithLineBreaksShown(sourceFolder) + "\", the folder " + kHashListFileName +
         " was made from: " + (originals == 1 ? "it is an original" : "they are originals") +
         ", which a move run keeps.";
}

namespace {

std::string Searched(int64_t searched) {
  return std::to_string(searched) + (searched == 1 ? " texture" : " textures") + " searched";
}

}  // namespace

std::string HashListCountsText(int64_t searched, int64_t records) {
  return Searched(searched) + ", " + std::to_string(records) +
         (records == 1 ? " distinct content" : " distinct contents");
}

std::string ScanCountsText(int64_t searched, int64_t duplicates, uint64_t bytes, bool moveRun,
                           int64_t moved, int64_t stayed) {
  std::string text = Searched(searched) + ", " + std::to_string(duplicates) +
                     (duplicates == 1 ? " duplicate" : " duplicates") + " (" + ByteSizeText(bytes) +
                     ")";
  // Moved and stayed counts appear only in a move run; otherwise they are ignored.
  if (moveRun) {
    text += ", " + std::to_string(moved) + " moved to the " + kTrashName + ", " +
            std::to_string(stayed) + " stayed in place";
  }
  return text;
}

std::string ByteSizeText(uint64_t bytes) {
  // Below 1024 the text gives the exact count. For example, 1 gives "1 byte" and 1023 gives "1023
  // bytes".
  if (bytes < 1024) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
  const char* const units[] = {"KiB", "MiB", "GiB", "TiB", "PiB"};
  // Here `bytes` is at least 1024, so dividing once already gives the KiB value, which is at least
  // 1.0.
  double value = static_cast<double>(bytes) / 1024;
  size_t unit = 0;
  // The loop stops at PiB whatever the size, so the largest sizes read as thousands of PiB rather
  // than using a further unit.
  while (value >= 1024 && unit + 1 < std::size(units)) {
    value /= 1024;
    ++unit;
  }
  // One decimal, rounded down, so that a size never reads larger than it is.
  const auto tenths = static_cast<uint64_t>(value * 10);
  // The truncation works like this: 1536 bytes gives a value of 1.5, 15 tenths and "1.5 KiB",
  // while 2047 bytes gives 1.999…, 19 tenths and "1.9 KiB", not "2.0 KiB".
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " " + units[unit];
}

std::string WithLineBreaksShown(const std::string& path) {
  std::string shown;
  shown.reserve(path.size());
  // Each CR or LF becomes two characters, a backslash and a letter. Every other byte, including a
  // byte that is not ASCII, is copied unchanged.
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
