// The program's own texts and the rules every front end shares.
#pragma once

#include <cstdint>
#include <string>

namespace morvalin {

inline constexpr const char* kAppTitle = "Morvalin";
inline constexpr const char* kHashListFileName = "HashList.db";
inline constexpr const char* kReportFileName = "DeleteTextures.txt";
inline constexpr const char* kTextureMask = "*.dds";
inline constexpr const char* kStatusPrefix = "Current hash list: ";
inline constexpr const char* kHashListDoneNotice = "Done! HashList.db was created";
inline constexpr const char* kReportDoneNotice = "Done! DeleteTextures.txt was created";
inline constexpr const char* kSelectDirectoryTitle = "Select Directory";

// Decimal text of a 32-bit integer: digits, a leading "-" when negative, no
// grouping, no padding.
std::string IntToText(int32_t value);

// "Current hash list: N records".
std::string RecordCountStatusText(int32_t count);

// The text of the error box: the message with a "." appended when its last
// character's code is above that of the full stop.
std::string ErrorBoxText(const std::string& message);

}  // namespace morvalin
