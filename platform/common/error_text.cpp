/*
 * Strips trailing spaces, periods, control characters and DEL from an error text, so callers can
 * append their own punctuation.
 */
#include "platform/system_error.h"

namespace morvalin {

std::string TrimErrorText(std::string text) {
  while (!text.empty()) {
    const auto last = static_cast<unsigned char>(text.back());
    if (last == ' ' || last == '.' || last < 0x20 || last == 0x7F) {
      text.pop_back();
    } else {
      break;
    }
  }
  return text;
}

}  // namespace morvalin
