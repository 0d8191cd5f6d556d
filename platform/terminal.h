// The terminal the program runs in, if any.
#pragma once

namespace morvalin {

// True when standard error is a terminal, where a progress line that
// redraws itself makes sense.
bool StandardErrorIsTerminal();

// How many columns the terminal of standard error shows now (it changes when
// the user resizes the window); 0 when it cannot be told.
int StandardErrorColumns();

}  // namespace morvalin
