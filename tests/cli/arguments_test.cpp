// The command line as the parser reads it: each option in both its forms,
// and each way a call can be malformed with the message it gets.
#include "cli/arguments.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace morvalin::cli {
namespace {

// Each row gives the arguments and the whole result expected: a command before or after options, a
// value as its own argument or after "=", "--" ending the options so that "-t" becomes the folder,
// and a value starting with "-" still taken as the folder of --data-dir.
TEST(ParseArguments, ReadsEachOptionInBothForms) {
  const struct {
    std::vector<std::string> args;
    Command command;
    std::string folder;
    std::optional<std::string> dataDir;
    // 0 where the row gives no --jobs.
    unsigned jobs;
    bool quiet;
  } cases[] = {
      {{"test-run", "/t"}, Command::TestRun, "/t", std::nullopt, 0, false},
      {{"make-hash-list", "/t", "--data-dir", "/d"}, Command::MakeHashList, "/t", "/d", 0, false},
      {{"--data-dir=/d", "move-dups", "/t"}, Command::MoveDups, "/t", "/d", 0, false},
      {{"test-run", "--jobs", "8", "/t"}, Command::TestRun, "/t", std::nullopt, 8, false},
      {{"test-run", "/t", "--jobs=64", "-q"}, Command::TestRun, "/t", std::nullopt, 64, true},
      {{"--quiet", "--jobs=1", "test-run", "--", "-t"},
       Command::TestRun,
       "-t",
       std::nullopt,
       1,
       true},
      {{"test-run", "/t", "--data-dir", "-x"}, Command::TestRun, "/t", "-x", 0, false},
      {{"test-run", "/t", "--help"}, Command::Help, "", std::nullopt, 0, false},
      {{"--version", "--bogus"}, Command::Version, "", std::nullopt, 0, false},
  };
  // --help and --version parse even past a command, a folder or an unknown option, and leave the
  // folder empty; every row must succeed with the error left empty.
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    std::string error;
    const std::optional<Arguments> parsed = ParseArguments(c.args, error);
    ASSERT_TRUE(parsed.has_value()) << error;
    EXPECT_EQ(parsed->command, c.command);
    EXPECT_EQ(parsed->folder, c.folder);
    EXPECT_EQ(parsed->dataDir, c.dataDir);
    EXPECT_EQ(parsed->jobs, c.jobs);
    EXPECT_EQ(parsed->quiet, c.quiet);
    EXPECT_EQ(error, "");
  }
}

// "0008" is refused though it means 8, an empty folder counts as none, and "--jobsx=2" is an
// unknown option rather than --jobs; an empty "--jobs=" gets the range message, while a missing
// value gets "needs a number".
TEST(ParseArguments, NamesWhatIsWrongWithACall) {
  const struct {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{}, "no command given"},
      {{"--quiet"}, "no command given"},
      {{"scan", "/t"}, "unknown command scan"},
      {{"test-run"}, "test-run needs exactly one FOLDER"},
      {{"test-run", "/a", "/b"}, "test-run needs exactly one FOLDER"},
      {{"test-run", ""}, "test-run needs exactly one FOLDER"},
      {{"test-run", "/t", "--bogus"}, "unknown option --bogus"},
      {{"test-run", "/t", "--data-dir"}, "--data-dir needs a folder"},
      {{"test-run", "/t", "--data-dir="}, "--data-dir needs a folder"},
      {{"test-run", "/t", "--data-dir", ""}, "--data-dir needs a folder"},
      {{"test-run", "/t", "--jobs"}, "--jobs needs a number"},
      {{"test-run", "/t", "--jobs="}, "--jobs takes a number from 1 to 64"},
      {{"test-run", "/t", "--jobs", "0"}, "--jobs takes a number from 1 to 64"},
      {{"test-run", "/t", "--jobs", "65"}, "--jobs takes a number from 1 to 64"},
      {{"test-run", "/t", "--jobs", "0008"}, "--jobs takes a number from 1 to 64"},
      {{"test-run", "/t", "--jobs", "-1"}, "--jobs takes a number from 1 to 64"},
      {{"test-run", "/t", "--jobs", "2x"}, "--jobs takes a number from 1 to 64"},
      {{"test-run", "/t", "--jobsx=2"}, "unknown option --jobsx=2"},
  };
  // A failed parse gives no arguments, and the error must equal the row's text exactly.
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    std::string error;
    EXPECT_EQ(ParseArguments(c.args, error), std::nullopt);
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
}  // namespace morvalin::cli
