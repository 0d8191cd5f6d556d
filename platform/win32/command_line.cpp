#include "platform/command_line.h"

#include <windows.h>
#include <shellapi.h>

#include "platform/wide_text.h"

namespace morvalin {

// argv holds the arguments in the ANSI code page, with '?' for what it
// cannot hold; the UTF-16 command line has them all.
std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr)
    return argc < 1 ? std::vector<std::string>() : std::vector<std::string>(argv + 1, argv + argc);
  std::vector<std::string> arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(win32::Narrow(wide[i]));
  LocalFree(wide);
  return arguments;
}

}  // namespace morvalin
