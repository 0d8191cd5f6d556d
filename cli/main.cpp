// morvalin-cli: the commands of the window program for scripts and batch use.
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/progress_line.h"
#include "commands/digest_settings.h"
#include "commands/duplicate_scan.h"
#include "commands/escaped_error.h"
#include "commands/front_end.h"
#include "commands/make_hash_list.h"
#include "commands/texts.h"
#include "platform/command_line.h"
#include "platform/data_folder.h"
#include "platform/errors.h"
#include "platform/folder_info.h"
#include "platform/interrupt.h"
#include "platform/path_text.h"
#include "platform/program_folder.h"
#include "platform/system_error.h"
#include "platform/terminal.h"

namespace morvalin::cli {
namespace {

// Notices, counts and the status text become lines on standard output,
// warnings lines on standard error, progress a line on standard error. The
// closing lines come in one order, whatever order the command gives them
// in: the notice, then what was found, then the warnings; the front end
// then adds where the list was written. Each message is one line, left for
// the terminal to wrap.
class CommandLineFrontEnd : public FrontEnd {
 public:
  explicit CommandLineFrontEnd(bool showProgress) : showProgress_(showProgress) {}
  ~CommandLineFrontEnd() override { progress_.Stop(); }

  // Once the command is about to start.
  void StartProgress() {
    if (showProgress_) progress_.Start(Monitor());
  }
  void ShowNotice(const std::string& text) override {
    progress_.Stop();
    std::cout << text << "\n";
    ShowFound();
  }
  // What was held back for after the notice.
  void ShowFound() {
    for (const std::string& line : found_) std::cout << line << "\n";
    found_.clear();
    std::cout.flush();
  }
  void ShowWarning(const std::string& text) override {
    progress_.Stop();
    std::cout.flush();
    // What stayed undone is told as every problem is: after the program's name.
    std::cerr << kProgramName << ": " << text << std::endl;
    warned_ = true;
  }
  // Nothing of the result depends on the cache: no exit status of its own.
  void ShowCacheProblem(const std::string& text) override {
    progress_.Stop();
    std::cout.flush();
    std::cerr << kProgramName << ": " << text << std::endl;
  }
  // The status text is the count of the new list: shown with the counts.
  void SetStatusText(const std::string& text) override { found_.push_back(text); }
  void ShowCounts(const std::string& text) override { found_.push_back(text); }
  bool Warned() const { return warned_; }

 private:
  bool showProgress_;
  ProgressLine progress_;
  bool warned_ = false;
  std::vector<std::string> found_;
};

// A folder that exists but cannot be reached says why, not that it is not
// there.
void ThrowUnlessFolder(const std::string& what, const std::string& folder) {
  const FolderLookup lookup = LookUpFolder(folder);
  switch (lookup.found) {
    case FolderLookup::Found::Folder:
      return;
    case FolderLookup::Found::Unreachable:
      throw Exception(what + " \"" + FullPathName(folder) + "\" cannot be opened. " +
                      lookup.systemText);
    case FolderLookup::Found::NoFolder:
      break;
  }
  throw Exception(what + " \"" + FullPathName(folder) + "\" does not exist or is not a folder");
}

// An absolute folder path without a trailing separator (the root keeps its
// own), as the folder choice returns it.
std::string ChosenFolder(const std::string& folder) {
  ThrowUnlessFolder("Folder", folder);
  return WithoutTrailingSeparator(FullPathName(folder));
}

std::string DataFolder(const std::optional<std::string>& dataDir) {
  if (!dataDir) {
    // Beside the program, or the user's data folder for an installed copy.
    const DataFolders folders = LocateDataFolders(ExtractFolderWithSeparator(ExecutablePath()));
    PrepareDataFolder(folders);
    return folders.lists;
  }
  ThrowUnlessFolder("Data folder", *dataDir);
  return WithTrailingSeparator(FullPathName(*dataDir));
}

int Run(const Arguments& args) {
  // The folder argument stands in for the folder choice.
  const std::string folder = ChosenFolder(args.folder);
  CommandLineFrontEnd ui(!args.quiet && StandardErrorIsTerminal());
  DigestSettings digest = args.noCache ? DigestSettings() : UserDigestSettings();
  digest.workers = args.jobs;
  digest.disk = args.disk;
  StopOnInterrupt(ui.Monitor().CancelFlag());
  const std::string listsFolder = DataFolder(args.dataDir);
  ui.StartProgress();
  switch (args.command) {
    case Command::MakeHashList:
      MakeNewHashList(ui, folder, listsFolder, digest);
      break;
    case Command::TestRun:
      ScanForDuplicates(ui, folder, listsFolder, ScanMode::Test, digest);
      break;
    case Command::MoveDups:
      ScanForDuplicates(ui, folder, listsFolder, ScanMode::Move, digest);
      break;
    case Command::Help:
    case Command::Version:
      break;
  }
  // After the notice and the warnings, where the file it names now is.
  ui.ShowFound();
  std::cout << "Written to " << listsFolder
            << (args.command == Command::MakeHashList ? kHashListFileName : kReportFileName)
            << std::endl;
  return ui.Warned() ? kExitDoneBut : kExitDone;
}

// The error after whatever standard output already holds; a stop asked for
// is said only when something had already changed.
int ReportEscapedError(const std::exception_ptr& escaped) noexcept {
  try {
    const EscapedError error = DescribeEscapedError(escaped);
    std::cout.flush();
    // An error names the program, as every tool's does; a stop the user
    // asked for is no error.
    if (!error.text.empty())
      std::cerr << (error.cancelled ? "" : std::string(kProgramName) + ": ") << error.text
                << std::endl;
    return error.cancelled ? kExitInterrupted : kExitError;
  } catch (...) {
    // Not even the text could be built: nothing left to allocate with.
    std::fputs("morvalin-cli: Out of memory.\n", stderr);
    return kExitError;
  }
}

// A notice, list path or help that never reached standard output (a file
// on a full disk) is a failure, not a success.
int WithStandardOutputWritten(int status) {
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  const int code = errno;
  if (flushed && !std::ferror(stdout) && std::cout.good()) return status;
  std::string text = std::string(kProgramName) + ": standard output cannot be written";
  if (!flushed && code != 0) text += ". " + SystemErrorText(code);
  std::cerr << text << "." << std::endl;
  return status == kExitDone || status == kExitDoneBut ? kExitError : status;
}

int RunCall(int argc, char** argv) {
  std::string error;
  const auto args = ParseArguments(CommandLineArguments(argc, argv), error);
  if (!args) {
    std::cerr << UsageErrorText(error);
    return kExitUsage;
  }
  if (args->command == Command::Help) {
    std::cout << kUsage;
    return kExitDone;
  }
  if (args->command == Command::Version) {
    std::cout << "morvalin-cli " << MORVALIN_VERSION << "\n";
    return kExitDone;
  }
  try {
    return Run(*args);
  } catch (...) {
    return ReportEscapedError(std::current_exception());
  }
}

}  // namespace
}  // namespace morvalin::cli

int main(int argc, char** argv) {
  using namespace morvalin::cli;
  using morvalin::PrepareStandardStreams;
  std::setlocale(LC_ALL, "");
  PrepareStandardStreams();
  return WithStandardOutputWritten(RunCall(argc, argv));
}
