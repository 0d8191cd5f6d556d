// The system's description of an error code, and full-path expansion, in the
// form the error messages use.
#pragma once

#include <string>

namespace morvalin {

// The system's text for `code` (an errno value on POSIX), with trailing
// blanks, control characters and full stops removed.
std::string SystemErrorText(int code);

// What the system answered when a call failed: its code (an errno value on
// POSIX, the system error code on Windows) and its text, carried together
// up to whoever tells the user. Code 0: the call did not fail.
struct SystemFailure {
  int code = 0;
  std::string text;

  static SystemFailure Of(int failedWith) { return {failedWith, SystemErrorText(failedWith)}; }
  explicit operator bool() const { return code != 0; }
};

// `text` without its trailing blanks, control characters and full stops.
std::string TrimErrorText(std::string text);

// `path` made absolute and normalised: relative paths are taken from the
// current folder, "." parts and doubled separators are folded, and ".." is
// taken as the system takes it (after a link, to the parent of the link's
// target; on Windows by the text, as the system does). Bytes are otherwise
// kept as they are: on Windows a device name or a trailing full stop too.
std::string FullPathName(const std::string& path);

}  // namespace morvalin
