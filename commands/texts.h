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

// Decimal text of a 32-bit integer: digits, a leading "-" when negative, no
// grouping, no padding.
std::string IntToText(int32_t value);

// "Current hash list: N records".
std::string RecordCountStatusText(int32_t count);

}  // namespace morvalin
