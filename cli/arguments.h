// The command line of morvalin-cli.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace morvalin::cli {

enum class Command { MakeHashList, TestRun, MoveDups, Help, Version };

struct Arguments {
  Command command = Command::Help;
  std::string folder;                  // the folder to scan
  std::optional<std::string> dataDir;  // where HashList.db and the report live
  bool quiet = false;                  // no progress line
  unsigned jobs = 0;                   // digest workers; 0: the command chooses
};

// Parses argv (without the program name). Returns nothing and sets `error`
// when the call is malformed.
std::optional<Arguments> ParseArguments(const std::vector<std::string>& args, std::string& error);

extern const char* const kUsage;

}  // namespace morvalin::cli
