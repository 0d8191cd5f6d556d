#include "platform/terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace morvalin {

// A terminal takes UTF-8 as it is.
void PrepareStandardStreams() {}

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

int StandardErrorColumns() {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

}  // namespace morvalin
