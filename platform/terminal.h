// The terminal the program runs in, if any.
#pragma once

namespace morvalin {

// True when standard error is a terminal, where a progress line that
// redraws itself makes sense.
bool StandardErrorIsTerminal();

// From now on the text (UTF-8) written to std::cout and std::cerr reaches a
// console as the characters it holds, whatever the console's code page (on
// Windows it is written to the console in UTF-16, and the console is asked
// to take the progress line's control sequences); a file or pipe gets the
// bytes unchanged, as does every stream on POSIX.
void PrepareStandardStreams();

// How many columns the terminal of standard error shows now (it changes when
// the user resizes the window); 0 when it cannot be told.
int StandardErrorColumns();

}  // namespace morvalin
