/*
 * Turns morvalin-cli's argument list into an Arguments value, and holds the help text and the
 * one-line usage error. ParseArguments walks the arguments once, left to right, using TakeOption
 * for options that carry a value, ParseJobs for the worker count and CommandNamed for the command
 * word. Options may stand before, between or after the positional words. Once the walk ends, the
 * first positional word must name a command and exactly one non-empty folder must follow it.
 */
#include "cli/arguments.h"

#include <string_view>

namespace morvalin::cli {

// Short, for a terminal; the manual page (drawn from this text and
// packaging/morvalin-cli.h2m) says the rest: where the lists live, the
// disk kinds, the cache.
const char* const kUsage =
    "Usage: morvalin-cli COMMAND FOLDER [OPTION]...\n"
    "  or:  morvalin-cli --help | --version\n"
    "Finds duplicate DDS textures by content.\n"
    "\n"
    "Commands:\n"
    "  make-hash-list FOLDER  save the digest of every *.dds file below FOLDER\n"
    "                         in HashList.db\n"
    "  test-run FOLDER        list the *.dds files below FOLDER whose digest is in\n"
    "                         HashList.db in DeleteTextures.txt\n"
    "  move-dups FOLDER       as test-run, and move those files to the trash, but\n"
    "                         never the files the hash list was made from\n"
    "\n"
    "Exit status:\n"
    "  0    done\n"
    "  1    an error stopped the command (its message is on standard error)\n"
    "  2    the command line is malformed\n"
    "  3    done, but some files stayed where they were or are the list's\n"
    "       originals, folders were passed over, or the previous list was kept\n"
    "       aside; standard error says what and why\n"
    "  130  stopped by Ctrl+C\n"
    "\n"
    "Cache:\n"
#ifdef _WIN32
    "  Kept in %LOCALAPPDATA%\\Morvalin to skip reading files unchanged since; a\n"
    "  move rereads what it trashes. To remove: rmdir /s \"%LOCALAPPDATA%\\Morvalin\"\n"
#else
    "  Kept in $XDG_CACHE_HOME/morvalin (~/.cache/morvalin) to skip reading files\n"
    "  unchanged since; a move rereads what it trashes. To remove: rm -r it\n"
#endif
    "\n"
    "Options:\n"
    "      --data-dir DIR     keep HashList.db and DeleteTextures.txt in DIR\n"
    "      --jobs N           digest with N threads, 1 to 64\n"
    "      --disk KIND        hdd, ssd or auto: how FOLDER's disk is read\n"
    "      --no-cache         read every file in full and keep nothing\n"
    "  -q, --quiet            show no progress\n"
    "  -h, --help             show this help\n"
    "  -V, --version          show the version\n"
    "\n"
    "Examples:\n"
    "  morvalin-cli make-hash-list ~/Games/Base/Textures\n"
    "                         make the hash list of a game's own textures\n"
    "  morvalin-cli move-dups ~/Games/Mods\n"
    "                         move the copies of them among the mods to the trash\n";

// For the reason "no command given" this gives "morvalin-cli: no command given", then "Try
// 'morvalin-cli --help'." on a second line.
std::string UsageErrorText(const std::string& reason) {
  return std::string(kProgramName) + ": " + reason + "\nTry '" + kProgramName + " --help'.\n";
}

namespace {

// Whether args[i] is the option `name`, given as "--name VALUE" or
// "--name=VALUE". Then `value` is its value (i moved past a separate one),
// or nothing when "--name" ends the line.
bool TakeOption(const std::vector<std::string>& args, size_t& i, std::string_view name,
                std::optional<std::string>& value) {
  const std::string_view arg = args[i];
  if (arg == name) {
    // A separate value is always the next argument, even one starting with '-': "--jobs --quiet"
    // gives the value "--quiet", which ParseJobs rejects. When the option ends the line, `i` stays
    // where it is.
    value = i + 1 < args.size() ? std::optional<std::string>(args[++i]) : std::nullopt;
    return true;
  }
  // The '=' must follow the name at once, so "--jobsx" is not this option and ends up as an
  // unknown option. "--data-dir=" gives an empty value, which the caller rejects.
  if (arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=') {
    value = std::string(arg.substr(name.size() + 1));
    return true;
  }
  return false;
}

// A worker count from 1 to 64 in plain decimal digits.
std::optional<unsigned> ParseJobs(const std::string& value) {
  // Three digits at most keeps std::stoi far from overflow. The digit check rejects signs and
  // spaces, so "+4" and "-1" fail while "064" passes as 64.
  if (value.empty() || value.size() > 3 ||
      value.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  const int jobs = std::stoi(value);
  if (jobs < 1 || jobs > 64) return std::nullopt;
  return static_cast<unsigned>(jobs);
}

std::optional<Command> CommandNamed(const std::string& name) {
  if (name == "make-hash-list") return Command::MakeHashList;
  if (name == "test-run") return Command::TestRun;
  if (name == "move-dups") return Command::MoveDups;
  return std::nullopt;
}

}  // namespace

std::optional<Arguments> ParseArguments(const std::vector<std::string>& args, std::string& error) {
  Arguments parsed;
  std::vector<std::string> positional;
  std::optional<std::string> value;
  // TakeOption may advance `i` past an option's separate value, so that value is never read as an
  // argument of its own.
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Help and version end the walk at once and ignore whatever follows. An error in an earlier
    // argument is still reported first: "--jobs 0 --help" fails on --jobs.
    if (arg == "--help" || arg == "-h") {
      parsed.command = Command::Help;
      return parsed;
    }
    if (arg == "--version" || arg == "-V") {
      parsed.command = Command::Version;
      return parsed;
    }
    // Flags may repeat. For options with values, the last one given wins.
    if (arg == "--quiet" || arg == "-q") {
      parsed.quiet = true;
    } else if (arg == "--no-cache") {
      parsed.noCache = true;
    } else if (TakeOption(args, i, "--data-dir", value)) {
      if (!value || value->empty()) {
        error = "--data-dir needs a folder";
        return std::nullopt;
      }
      parsed.dataDir = *value;
    } else if (TakeOption(args, i, "--jobs", value)) {
      if (!value) {
        error = "--jobs needs a number";
        return std::nullopt;
      }
      const std::optional<unsigned> jobs = ParseJobs(*value);
      if (!jobs) {
        error = "--jobs takes a number from 1 to 64";
        return std::nullopt;
      }
      parsed.jobs = *jobs;
    } else if (TakeOption(args, i, "--disk", value)) {
      if (!value) {
        error = "--disk needs hdd, ssd or auto";
        return std::nullopt;
      }
      if (*value == "hdd") {
        parsed.disk = DiskKind::Rotational;
      } else if (*value == "ssd") {
        parsed.disk = DiskKind::SolidState;
      } else if (*value == "auto") {
        // "auto" clears any earlier --disk, so the system is asked after all.
        parsed.disk.reset();
      } else {
        error = "--disk takes hdd, ssd or auto";
        return std::nullopt;
      }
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
  const std::optional<Command> command = CommandNamed(name);
  if (!command) {
    error = "unknown command " + name;
    return std::nullopt;
  }
  parsed.command = *command;
  // The command is checked before the folder count, so "make-hash-list" with no folder reports the
  // missing FOLDER and not a bad command.
  if (positional.size() != 2 || positional[1].empty()) {
    error = name + " needs exactly one FOLDER";
    return std::nullopt;
  }
  parsed.folder = positional[1];
  return parsed;
}

}  // namespace morvalin::cli
