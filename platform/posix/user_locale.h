// The user's locale as the environment names it, read the way setlocale(3)
// would, but without changing the process-wide locale (which is not
// thread-safe and would change number formatting for everyone).
#pragma once

#include <string>
#include <string_view>

#include "platform/common/platform_only.h"

namespace morvalin::posix {

// The locale name in force for `category` (LC_COLLATE, LC_CTYPE, ...):
// LC_ALL, then the category's own variable, then LANG; "C" when none is set.
std::string UserLocaleName(int category);

// True for the C and POSIX locales, with or without a code set ("C.UTF-8").
bool IsPortableLocale(std::string_view posixName);

// The ICU locale id for a POSIX locale name: code set and modifier dropped
// ("de_DE.UTF-8@euro" -> "de_DE"); "" (the root locale) for C and POSIX.
std::string IcuLocaleId(std::string_view posixName);

}  // namespace morvalin::posix
