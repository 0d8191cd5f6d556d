// The terminal the program runs in, if any.
#pragma once

namespace morvalin {

// True when standard error is a terminal, where a progress line that
// redraws itself makes sense.
bool StandardErrorIsTerminal();

}  // namespace morvalin
