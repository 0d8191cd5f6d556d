// The command line of morvalin-cli.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/disk_kind.h"

namespace morvalin::cli {

enum class Command { MakeHashList, TestRun, MoveDups, Help, Version };

struct Arguments {
  Command command = Command::Help;
  std::string folder;                  // the folder to scan
  std::optional<std::string> dataDir;  // where HashList.db and the report live
  bool quiet = false;                  // no progress line
  unsigned jobs = 0;                   // digest workers; 0: the command chooses
  std::optional<DiskKind> disk;        // nothing: ask the system
  bool noCache = false;                // read every file, keep nothing
};

// Parses argv (without the program name). Returns nothing and sets `error`
// when the call is malformed.
std::optional<Arguments> ParseArguments(const std::vector<std::string>& args, std::string& error);

extern const char* const kUsage;

// The name every message of the program starts with.
inline constexpr const char* kProgramName = "morvalin-cli";

// What a malformed call prints on standard error: the reason in one line and
// where to read more, as GNU tools do, so the reason does not scroll away
// under the whole help.
std::string UsageErrorText(const std::string& reason);

// Exit statuses, as --help gives them.
inline constexpr int kExitDone = 0;
inline constexpr int kExitError = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitDoneBut = 3;  // done, but some files stayed or folders were passed over
inline constexpr int kExitInterrupted = 130;

}  // namespace morvalin::cli
