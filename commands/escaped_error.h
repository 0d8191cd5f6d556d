// What a front end tells the user of a failure that escaped a command (or
// the window's creation handler): the one place that turns an exception
// into the text of the error box or of standard error.
#pragma once

#include <exception>
#include <string>

namespace morvalin {

struct EscapedError {
  // The user stopped the command: the command line exits with its own status.
  bool cancelled = false;
  // What to show, in final form; empty when there is nothing to say (a
  // cancel that changed nothing).
  std::string text;
};

// Describes `error`: the message of one of our exceptions, "Out of memory"
// for a failed allocation, the message of any other standard exception,
// "Unknown error" for anything else; each with ErrorBoxText's full stop. A
// cancel is quiet unless it carries a note of what had already been done.
// Throws only std::bad_alloc, when the text itself cannot be built.
EscapedError DescribeEscapedError(const std::exception_ptr& error);

// The message with a "." appended when its last character's code is above
// that of the full stop.
std::string ErrorBoxText(const std::string& message);

}  // namespace morvalin
