#include "commands/texts.h"

namespace morvalin {

std::string IntToText(int32_t value) { return std::to_string(value); }

std::string RecordCountStatusText(int32_t count) {
  return std::string(kStatusPrefix) + IntToText(count) + " records";
}

std::string MovedBeforeStopText(int64_t moved) {
  return std::to_string(moved) + (moved == 1 ? " file had" : " files had") +
         " already gone to the recycle bin";
}

std::string ErrorBoxText(const std::string& message) {
  // Compared as an unsigned byte: the last byte of a multi-byte UTF-8
  // character is above 46 as well, as the character's code is.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') {
    return message + ".";
  }
  return message;
}

}  // namespace morvalin
