#include "cli/arguments.h"

namespace morvalin::cli {

const char* const kUsage =
    "Usage: morvalin-cli COMMAND FOLDER [--data-dir DIR] [--jobs N] [--quiet]\n"
    "  or:  morvalin-cli --help | --version\n"
    "\n"
    "Finds duplicate DDS textures by content.\n"
    "\n"
    "Commands:\n"
    "  make-hash-list FOLDER  digest every *.dds file below FOLDER and save the\n"
    "                         distinct digests as HashList.db\n"
    "  test-run FOLDER        write the sorted paths of every *.dds file below FOLDER\n"
    "                         whose digest is in HashList.db to DeleteTextures.txt\n"
    "  move-dups FOLDER       as test-run, and move each of those files to the trash\n"
    "\n"
    "Options:\n"
    "  --data-dir DIR         folder of HashList.db and DeleteTextures.txt\n"
    "                         (default: the folder of this program; on Linux,\n"
    "                         when this program may not write there, as once\n"
    "                         installed: $XDG_DATA_HOME/morvalin, by default\n"
    "                         ~/.local/share/morvalin)\n"
    "  --jobs N               digest with N threads (default: one per core, one\n"
    "                         on a rotating disk)\n"
    "  --quiet                show no progress\n"
    "  --help                 show this text\n"
    "  --version              show the version\n";

std::optional<Arguments> ParseArguments(const std::vector<std::string>& args, std::string& error) {
  Arguments parsed;
  std::optional<std::string> command;
  std::vector<std::string> positional;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      parsed.command = Command::Help;
      return parsed;
    }
    if (arg == "--version") {
      parsed.command = Command::Version;
      return parsed;
    }
    if (arg == "--quiet" || arg == "-q") {
      parsed.quiet = true;
    } else if (arg == "--data-dir" || arg.rfind("--data-dir=", 0) == 0) {
      if (arg == "--data-dir") {
        if (i + 1 >= args.size()) {
          error = "--data-dir needs a folder";
          return std::nullopt;
        }
        parsed.dataDir = args[++i];
      } else {
        parsed.dataDir = arg.substr(11);
      }
      if (parsed.dataDir->empty()) {
        error = "--data-dir needs a folder";
        return std::nullopt;
      }
    } else if (arg == "--jobs" || arg.rfind("--jobs=", 0) == 0) {
      std::string value;
      if (arg == "--jobs") {
        if (i + 1 >= args.size()) {
          error = "--jobs needs a number";
          return std::nullopt;
        }
        value = args[++i];
      } else {
        value = arg.substr(7);
      }
      if (value.empty() || value.size() > 3 ||
          value.find_first_not_of("0123456789") != std::string::npos || std::stoi(value) < 1 ||
          std::stoi(value) > 64) {
        error = "--jobs takes a number from 1 to 64";
        return std::nullopt;
      }
      parsed.jobs = static_cast<unsigned>(std::stoi(value));
    } else if (arg == "--") {
      positional.insert(positional.end(), args.begin() + static_cast<long>(i) + 1, args.end());
      break;
    } else if (arg.size() > 1 && arg[0] == '-') {
      error = "unknown option " + arg;
      return std::nullopt;
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.empty()) {
    error = "no command given";
    return std::nullopt;
  }
  const std::string& name = positional[0];
  if (name == "make-hash-list") {
    parsed.command = Command::MakeHashList;
  } else if (name == "test-run") {
    parsed.command = Command::TestRun;
  } else if (name == "move-dups") {
    parsed.command = Command::MoveDups;
  } else {
    error = "unknown command " + name;
    return std::nullopt;
  }
  if (positional.size() != 2 || positional[1].empty()) {
    error = name + " needs exactly one FOLDER";
    return std::nullopt;
  }
  parsed.folder = positional[1];
  return parsed;
}

}  // namespace morvalin::cli
