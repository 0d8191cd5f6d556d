#include "platform/terminal.h"

#include <unistd.h>

namespace morvalin {

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

}  // namespace morvalin
