#include "commands/escaped_error.h"

#include <new>

#include "platform/errors.h"

namespace morvalin {

EscapedError DescribeEscapedError(const std::exception_ptr& error) {
  if (!error) return {};
  try {
    std::rethrow_exception(error);
  } catch (const ECancelled& e) {
    return {true, e.HasNote() ? ErrorBoxText(e.what()) : std::string()};
  } catch (const std::bad_alloc&) {
    // The library's own text ("std::bad_alloc") says nothing to a user.
    return {false, ErrorBoxText(EOutOfMemory::kText)};
  } catch (const std::exception& e) {
    return {false, ErrorBoxText(e.what())};
  } catch (...) {
    return {false, ErrorBoxText("Unknown error")};
  }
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
