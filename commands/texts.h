// The program's own texts and the rules every front end shares.
#pragma once

#include <cstdint>
#include <string>

#include "platform/trash.h"

namespace morvalin {

inline constexpr const char* kAppTitle = "Morvalin";
inline constexpr const char* kHashListFileName = "HashList.db";
inline constexpr const char* kReportFileName = "DeleteTextures.txt";
inline constexpr const char* kTextureMask = "*.dds";
inline constexpr const char* kStatusPrefix = "Current hash list: ";
inline constexpr const char* kHashListDoneNotice = "Done! HashList.db was created";
inline constexpr const char* kReportDoneNotice = "Done! DeleteTextures.txt was created";
inline constexpr const char* kSelectDirectoryTitle = "Select Directory";

// Why a duplicate stayed in place (with those the trash gives, in
// platform/trash.h).
inline constexpr const char* kChangedWhileReadReason = "it changed while it was read";
inline constexpr const char* kLineBreakReason = "name holds a line break";
inline constexpr const char* kNotReadInFullReason = "it was not read in full in this run";
inline constexpr const char* kOriginalReason =
    "it is one of the textures the hash list was made from";

// What a move run that stopped part-way had already done: "1 file had
// already gone to the trash" ("recycle bin" on Windows).
std::string MovedBeforeStopText(int64_t moved);
// Where the duplicates found before such a stop are listed: "DeleteTextures.txt
// lists the 2 duplicates found before the stop".
std::string ListedBeforeStopText(int64_t listed);
// The report of such a stop could not be written: "DeleteTextures.txt could
// not be written: " and why.
std::string ReportNotWrittenText(const std::string& why);

// A path as the user's messages show it: a line break in a name is shown as
// an escape, so the name cannot pass for lines of its own.
std::string WithLineBreaksShown(const std::string& path);

// Why a file reached through a folder link that leads out of the chosen
// folder stays: "it is reached through the folder link LINK, which leads to
// TARGET".
std::string ReachedThroughLinkReason(const std::string& link, const std::string& target);

// A new hash list without a record took the place of one that had some:
// "No texture was found below "FOLDER"; the previous HashList.db, with 3
// records, was moved to the trash, from where it can be restored."
std::string PreviousListTrashedText(const std::string& folder, int64_t records);
// Where the trash would not take it (`why`), it is copied beside the new
// one, to HashList.db.previous.
inline constexpr const char* kPreviousListSuffix = ".previous";
std::string PreviousListCopiedText(const std::string& folder, int64_t records,
                                   const std::string& copy, const std::string& why);
// Why such a previous list was kept instead, and no new list written.
std::string PreviousListKeptText(const std::string& folder, int64_t records,
                                 const std::string& why);

// Why a move run over the folder a hash list was made from, or a folder
// inside it, moves nothing: every texture there is an original.
std::string OriginalsFolderRefusedText(const std::string& chosenFolder,
                                       const std::string& sourceFolder, bool same);
// How many of the duplicates a run found are originals.
std::string OriginalsFoundText(int64_t originals, int64_t duplicates,
                               const std::string& sourceFolder);

// What a command found: "3 textures searched, 2 distinct contents";
// "3 textures searched, 2 duplicates (4 bytes)", in a move run followed by
// ", 1 moved to the trash, 1 stayed in place".
std::string HashListCountsText(int64_t searched, int64_t records);
std::string ScanCountsText(int64_t searched, int64_t duplicates, uint64_t bytes, bool moveRun,
                           int64_t moved, int64_t stayed);

// The sizes the command line's counts give: "512 bytes", "1.5 KiB", "12.0 MiB".
std::string ByteSizeText(uint64_t bytes);

// Decimal text of a 32-bit integer: digits, a leading "-" when negative, no
// grouping, no padding.
std::string IntToText(int32_t value);

// "Current hash list: N records".
std::string RecordCountStatusText(int32_t count);

}  // namespace morvalin
