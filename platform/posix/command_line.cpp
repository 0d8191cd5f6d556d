/*
 * Copies the arguments after the program name; empty when argc is below one.
 */
#include "platform/command_line.h"

namespace morvalin {

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  if (argc < 1) return {};
  return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace morvalin
