// The arguments the program was started with.
#pragma once

#include <string>
#include <vector>

namespace morvalin {

// The arguments after the program's name, as UTF-8 on Windows (from the
// command line the system kept in UTF-16, so a name outside the code page
// arrives whole) and as the bytes given on POSIX.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

}  // namespace morvalin
