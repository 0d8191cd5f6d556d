#include "cli/arguments.h"

#include <string_view>

namespace morvalin::cli {

const char* const kUsage =
    "Usage: morvalin-cli COMMAND FOLDER [--data-dir DIR] [--jobs N] [--disk KIND]\n"
    "                    [--no-cache] [--quiet]\n"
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
    "                         for an installed copy, under /usr or /opt or in\n"
    "                         a folder a package owns, whoever runs it, and\n"
    "                         for any copy that may not write its folder:\n"
    "                         $XDG_DATA_HOME/morvalin, by default\n"
    "                         ~/.local/share/morvalin)\n"
    "  --jobs N               digest with N threads (default: one per core, and\n"
    "                         one fewer beside the reader of --disk hdd)\n"
    "  --disk hdd|ssd|auto    the kind of disk FOLDER lies on, for when the system\n"
    "                         cannot tell (USB enclosures, LVM, network and FUSE\n"
    "                         file systems): hdd reads one file after another in\n"
    "                         long runs, ssd many files at once; auto (the\n"
    "                         default) asks the system and reads as for hdd when\n"
    "                         it does not know, and as for ssd when the files\n"
    "                         are in memory already or the disk answered the\n"
    "                         reads of their first 4 KiB without seeking\n"
    "  --no-cache             read every file in full and keep nothing in the cache\n"
    "  --quiet                show no progress\n"
    "  --help                 show this text\n"
    "  --version              show the version\n"
    "\n"
    "Exit status:\n"
    "  0    done\n"
    "  1    an error stopped the command (its message is on standard error)\n"
    "  2    the command line is malformed\n"
    "  3    done, but some files stayed where they were or folders were passed\n"
    "       over; standard error says how many and why\n"
    "  130  stopped by Ctrl+C\n"
    "\n"
    "Cache:\n"
#ifdef _WIN32
    "  What a run learns of the files it reads is kept in %LOCALAPPDATA%\\Morvalin:\n"
    "  the digest of each file by its volume, file ID, size and times, and the\n"
    "  size and first bytes of each content. A\n"
#else
    "  What a run learns of the files it reads is kept in $XDG_CACHE_HOME/morvalin\n"
    "  (by default ~/.cache/morvalin): the digest of each file by its device,\n"
    "  inode, size and times, and the size and first bytes of each content. A\n"
#endif
    "  later run then takes the digest of an unchanged file without reading it,\n"
    "  and a test run or move-dups reads only the files whose size and first\n"
    "  bytes some content of HashList.db has. The cache only ever saves reading:\n"
    "  it never changes a hash list, a report, what is moved or the exit status,\n"
    "  and no file goes to the trash on a digest from the cache. Digests are kept\n"
#ifdef _WIN32
    "  by identity only on NTFS and ReFS volumes of fixed drives. A cache that\n"
    "  cannot be used is said on standard error and every file is read. To\n"
    "  remove it: rmdir /s \"%LOCALAPPDATA%\\Morvalin\"\n";
#else
    "  by identity only on local file systems with exact times (ext4, XFS,\n"
    "  Btrfs, F2FS, tmpfs, ZFS). A cache that cannot be used is said on standard\n"
    "  error and every file is read. To remove it: rm -r ~/.cache/morvalin\n";
#endif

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
    value = i + 1 < args.size() ? std::optional<std::string>(args[++i]) : std::nullopt;
    return true;
  }
  if (arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=') {
    value = std::string(arg.substr(name.size() + 1));
    return true;
  }
  return false;
}

// A worker count from 1 to 64 in plain decimal digits.
std::optional<unsigned> ParseJobs(const std::string& value) {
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
  if (positional.size() != 2 || positional[1].empty()) {
    error = name + " needs exactly one FOLDER";
    return std::nullopt;
  }
  parsed.folder = positional[1];
  return parsed;
}

}  // namespace morvalin::cli
