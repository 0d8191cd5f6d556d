// End-to-end runs of the morvalin-cli program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>

#include "support/temp_dir.h"
#include "support/trash_home.h"

namespace morvalin {
namespace {

namespace fs = std::filesystem;
using testing::ReadWholeFile;
using testing::TempDir;

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

class CliTest : public ::testing::Test {
 protected:
  Result Run(const std::string& args, const std::string& program = MORVALIN_CLI_PATH) {
    const std::string out = scratch_ / "out", err = scratch_ / "err";
    const int raw = std::system((Quoted(program) + " " + args + " >" + Quoted(out) + " 2>" +
                                 Quoted(err) + " </dev/null")
                                    .c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadWholeFile(out), ReadWholeFile(err)};
  }
  std::string DataDir() const { return " --data-dir " + Quoted(data_.Path()); }

  TempDir scratch_, data_, tree_;
};

TEST_F(CliTest, MakeHashListThenTestRunThenMoveDups) {
  tree_.WriteFile("base/a.dds", "abc");
  tree_.WriteFile("base/b.dds", "abc");
  tree_.WriteFile("base/c.dds", "a");
  tree_.WriteFile("mods/x/Copy.DDS", "abc");
  tree_.WriteFile("mods/new.dds", "new content");

  Result made = Run("make-hash-list " + Quoted(tree_ / "base") + DataDir());
  EXPECT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(made.out, "Current hash list: 2 records\nDone! HashList.db was created\n");
  EXPECT_EQ(ReadWholeFile(data_ / "HashList.db"),
            "0cc175b9c0f1b6a831c399e269772661\r\n900150983cd24fb0d6963f7d28e17f72\r\n");

  Result tested = Run("test-run " + Quoted(tree_ / "mods/") + DataDir());
  EXPECT_EQ(tested.status, 0) << tested.err;
  EXPECT_EQ(tested.out, "Done! DeleteTextures.txt was created\n");
  EXPECT_EQ(ReadWholeFile(data_ / "DeleteTextures.txt"), (tree_ / "mods/x/Copy.DDS") + "\r\n");
  EXPECT_TRUE(fs::exists(tree_ / "mods/x/Copy.DDS"));

  Result moved = Run("--quiet move-dups " + Quoted(tree_ / "mods") + DataDir());
  EXPECT_EQ(moved.status, 0) << moved.err;
  EXPECT_EQ(ReadWholeFile(data_ / "DeleteTextures.txt"), (tree_ / "mods/x/Copy.DDS") + "\r\n");
  EXPECT_FALSE(fs::exists(tree_ / "mods/x/Copy.DDS"));
  EXPECT_TRUE(fs::exists(testing::TrashFolder() + "/files/Copy.DDS"));
  EXPECT_TRUE(fs::exists(tree_ / "mods/new.dds"));
}

TEST_F(CliTest, DataLivesBesideTheProgramByDefault) {
  const std::string copy = scratch_ / "morvalin-cli";
  fs::copy_file(MORVALIN_CLI_PATH, copy);
  tree_.WriteFile("t.dds", "a");
  Result made = Run("make-hash-list " + Quoted(tree_.Path()), copy);
  EXPECT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(ReadWholeFile(scratch_ / "HashList.db"), "0cc175b9c0f1b6a831c399e269772661\r\n");
}

TEST_F(CliTest, ErrorsGoToStandardErrorWithExitStatusOne) {
  tree_.WriteFile("t.dds", "a");
  const std::string file = tree_.WriteFile("plain.txt", "x");
  struct Case {
    std::string args;
    std::string errorStart;
  };
  const Case cases[] = {
      {"test-run " + Quoted(tree_.Path()) + DataDir(), "Cannot open file \"" + (data_ / "HashList.db")},
      {"make-hash-list " + Quoted(tree_ / "missing") + DataDir(), "Folder \"" + (tree_ / "missing")},
      {"make-hash-list " + Quoted(file) + DataDir(), "Folder \"" + file},
      {"make-hash-list " + Quoted(tree_.Path()) + " --data-dir " + Quoted(tree_ / "nope"),
       "Data folder \"" + (tree_ / "nope")},
  };
  for (const auto& c : cases) {
    Result r = Run(c.args);
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_EQ(r.err.rfind(c.errorStart, 0), 0u) << r.err;
    EXPECT_EQ(r.err.substr(r.err.size() - 2), ".\n") << r.err;
    EXPECT_EQ(r.out, "") << c.args;
  }
  EXPECT_FALSE(fs::exists(data_ / "HashList.db"));
  EXPECT_FALSE(fs::exists(data_ / "DeleteTextures.txt"));
}

TEST_F(CliTest, WrongCallsPrintUsageAndExitWithTwo) {
  for (const std::string args : {"", "scan /tmp", "test-run", "test-run a b", "--bogus test-run /tmp",
                                 "test-run /tmp --data-dir"}) {
    Result r = Run(args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_NE(r.err.find("Usage: morvalin-cli"), std::string::npos) << args;
  }
  Result help = Run("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("make-hash-list FOLDER"), std::string::npos);
  Result version = Run("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("morvalin-cli ", 0), 0u);
}

}  // namespace
}  // namespace morvalin
