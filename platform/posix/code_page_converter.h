// Conversion between UTF-8 and one named character set. The program uses a
// single one, the locale's (see platform/code_page.h); the class exists on
// its own so the conversion can be checked for any character set.
#pragma once

#include <string>
#include <string_view>

#include "platform/common/platform_only.h"

namespace morvalin::posix {

class CodePageConverter {
 public:
  // A set ICU does not know is treated as UTF-8, so bytes pass unchanged
  // rather than being lost.
  explicit CodePageConverter(std::string charset);

  bool IsUtf8() const { return utf8_; }
  const std::string& Name() const { return name_; }

  // Characters the set cannot hold become its fallback or "?". Ill-formed
  // UTF-8 counts as U+FFFD. Unchanged when the set is UTF-8.
  std::string Encode(std::string_view utf8) const;
  // Never fails: bytes that do not decode become U+FFFD. Unchanged when the
  // set is UTF-8.
  std::string Decode(std::string_view bytes) const;

 private:
  std::string name_;
  bool utf8_ = true;
};

}  // namespace morvalin::posix
