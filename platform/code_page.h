// The system code page: the locale's character set, with the C/POSIX locale
// counted as UTF-8. Text inside the program is UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace morvalin {

// True when the code page is UTF-8; bytes then pass through unchanged both
// ways, so a name that is not valid UTF-8 is written back byte for byte.
bool CodePageIsUtf8();

// Text in the code page, characters it cannot hold replaced by its
// substitute character.
std::string EncodeToCodePage(std::string_view utf8);

// The bytes a list file holds for `text`. On Windows the code page, as
// EncodeToCodePage gives it. On POSIX the text unchanged in every locale: a
// file name is its bytes there, and a converted name would name no file.
std::string EncodeListFileText(std::string_view text);

// Bytes in the code page as UTF-8. Every byte sequence decodes.
std::string DecodeFromCodePage(std::string_view bytes);

// Name of the code page, e.g. "UTF-8" or "ISO-8859-1".
std::string CodePageName();

}  // namespace morvalin
