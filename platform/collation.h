// The one way two lines of text compare: as the user's locale collates them,
// ignoring case. Thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace morvalin {

// Negative, zero or positive. Text is UTF-8; bytes that are not valid UTF-8
// compare as replacement characters. A strict weak order.
int CompareLines(std::string_view a, std::string_view b);

// A byte string whose plain byte order (and equality) agrees with
// CompareLines: CompareLines(a, b) == 0 exactly when the keys are equal.
std::string CollationKey(std::string_view text);

// The locale the collator was built for, "root" for the C/POSIX locale.
std::string CollationLocaleName();

}  // namespace morvalin
