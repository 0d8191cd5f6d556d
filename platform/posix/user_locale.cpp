/*
 * Finds the locale name the environment sets for a category without calling setlocale. It also
 * turns a POSIX locale name into an ICU locale id: the code set and modifier are dropped and the
 * rest is canonicalised through ICU.
 */
#include "platform/posix/user_locale.h"

#include <unicode/uloc.h>

#include <clocale>
#include <cstdlib>

namespace morvalin::posix {

namespace {

const char* CategoryVariable(int category) {
  switch (category) {
    case LC_COLLATE:
      return "LC_COLLATE";
    case LC_CTYPE:
      return "LC_CTYPE";
    case LC_MESSAGES:
      return "LC_MESSAGES";
    case LC_NUMERIC:
      return "LC_NUMERIC";
    case LC_MONETARY:
      return "LC_MONETARY";
    case LC_TIME:
      return "LC_TIME";
    default:
      // An unknown category has no variable of its own, so only LC_ALL and LANG are consulted.
      return nullptr;
  }
}

// An empty variable counts as unset, as POSIX says.
const char* NonEmptyVariable(const char* name) {
  if (name == nullptr) return nullptr;
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

}  // namespace

std::string UserLocaleName(int category) {
  for (const char* name : {"LC_ALL", CategoryVariable(category), "LANG"}) {
    if (const char* value = NonEmptyVariable(name)) return value;
  }
  return "C";
}

bool IsPortableLocale(std::string_view posixName) {
  // The base ends at the first '.' or '@', so "C.UTF-8" and an empty name both count as portable.
  const std::string_view base = posixName.substr(0, posixName.find_first_of(".@"));
  return base.empty() || base == "C" || base == "POSIX";
}

std::string IcuLocaleId(std::string_view posixName) {
  if (IsPortableLocale(posixName)) return "";
  // For "pt_BR.UTF-8", the base "pt_BR" is what ICU is asked to canonicalise.
  const std::string base(posixName.substr(0, posixName.find_first_of(".@")));
  char canonical[ULOC_FULLNAME_CAPACITY] = {};
  UErrorCode status = U_ZERO_ERROR;
  uloc_canonicalize(base.c_str(), canonical, sizeof canonical, &status);
  // A not-terminated warning means the result filled the whole buffer, so it is refused like a
  // failure.
  if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING) return "";
  return canonical;
}

}  // namespace morvalin::posix
