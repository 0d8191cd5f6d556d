// End-to-end runs of the morvalin-cli program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/as_nobody.h"
#include "support/child_process.h"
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
    return RunShell(Quoted(program) + " " + args);
  }
  // Runs a shell command line as it stands.
  Result RunShell(const std::string& commandLine) {
    const std::string out = scratch_ / "out", err = scratch_ / "err";
    const int status =
        testing::RunShellCommand(commandLine + " >" + Quoted(out) + " 2>" + Quoted(err));
    return {status, ReadWholeFile(out), ReadWholeFile(err)};
  }
  std::string DataDir() const { return " --data-dir " + Quoted(data_.Path()); }
  // The closing line: where the list or report now is.
  std::string WrittenTo(const std::string& file) const {
    return "Written to " + (data_ / file) + "\n";
  }

  TempDir scratch_, data_, tree_;
};

// The three commands one after another, with each number of digest workers.
class CliWorkersTest : public CliTest, public ::testing::WithParamInterface<unsigned> {
 protected:
  std::string Jobs() const { return " --jobs " + std::to_string(GetParam()); }
};

TEST_P(CliWorkersTest, MakeHashListThenTestRunThenMoveDups) {
  tree_.WriteFile("base/a.dds", "abc");
  tree_.WriteFile("base/b.dds", "abc");
  tree_.WriteFile("base/c.dds", "a");
  tree_.WriteFile("mods/x/Copy.DDS", "abc");
  tree_.WriteFile("mods/new.dds", "new content");

  Result made = Run("make-hash-list " + Quoted(tree_ / "base") + DataDir() + Jobs());
  EXPECT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(made.out,
            "Done! HashList.db was created\nCurrent hash list: 2 records\n"
            "3 textures searched, 2 distinct contents\n" +
                WrittenTo("HashList.db"));
  EXPECT_EQ(ReadWholeFile(data_ / "HashList.db"),
            "0cc175b9c0f1b6a831c399e269772661\r\n900150983cd24fb0d6963f7d28e17f72\r\n");

  Result tested = Run("test-run " + Quoted(tree_ / "mods/") + DataDir() + Jobs());
  EXPECT_EQ(tested.status, 0) << tested.err;
  EXPECT_EQ(tested.out,
            "Done! DeleteTextures.txt was created\n"
            "2 textures searched, 1 duplicate (3 bytes)\n" +
                WrittenTo("DeleteTextures.txt"));
  EXPECT_EQ(ReadWholeFile(data_ / "DeleteTextures.txt"), (tree_ / "mods/x/Copy.DDS") + "\r\n");
  EXPECT_TRUE(fs::exists(tree_ / "mods/x/Copy.DDS"));

  Result moved = Run("--quiet move-dups " + Quoted(tree_ / "mods") + DataDir() + Jobs());
  EXPECT_EQ(moved.status, 0) << moved.err;
  EXPECT_EQ(moved.out,
            "Done! DeleteTextures.txt was created\n"
            "2 textures searched, 1 duplicate (3 bytes), 1 moved to the trash, 0 stayed "
            "in place\n" +
                WrittenTo("DeleteTextures.txt"));
  EXPECT_EQ(ReadWholeFile(data_ / "DeleteTextures.txt"), (tree_ / "mods/x/Copy.DDS") + "\r\n");
  EXPECT_FALSE(fs::exists(tree_ / "mods/x/Copy.DDS"));
  EXPECT_TRUE(fs::exists(testing::TrashFolder() + "/files/Copy.DDS"));
  EXPECT_TRUE(fs::exists(tree_ / "mods/new.dds"));
}

INSTANTIATE_TEST_SUITE_P(Jobs, CliWorkersTest, ::testing::Values(1u, 2u, 8u));

// A folder link in the scanned tree leads back to the tree the hash list
// was made from: those files are listed but stay, and the run says so.
TEST_F(CliTest, MoveDupsLeavesTheReferenceTreeWholeThroughALinkAndExitsWithThree) {
  tree_.WriteFile("base/a.dds", "abc");
  tree_.WriteFile("base/sub/b.dds", "a");
  tree_.WriteFile("mods/copy.dds", "abc");
  fs::create_symlink("../base", tree_ / "mods/basegame");
  ASSERT_EQ(Run("make-hash-list " + Quoted(tree_ / "base") + DataDir()).status, 0);

  Result moved = Run("--quiet move-dups " + Quoted(tree_ / "mods") + DataDir());
  EXPECT_EQ(moved.status, 3) << moved.err;
  EXPECT_EQ(moved.out,
            "Done! DeleteTextures.txt was created\n3 textures searched, 3 duplicates (7 "
            "bytes), 1 moved to the trash, 2 stayed in place\n" +
                WrittenTo("DeleteTextures.txt"));
  EXPECT_EQ(moved.err, "morvalin-cli: 2 of 3 duplicates lie inside \"" + (tree_ / "base") +
                           "\", the folder HashList.db was made from: they are originals, which "
                           "a move run keeps.\n"
                           "2 of 3 duplicates stayed in place; the first, \"" +
                           (tree_ / "mods/basegame/a.dds") +
                           "\": it is reached through the folder link " +
                           (tree_ / "mods/basegame") + ", which leads to " + (tree_ / "base") +
                           ". DeleteTextures.txt lists all duplicates.\n");
  EXPECT_EQ(ReadWholeFile(data_ / "DeleteTextures.txt"),
            (tree_ / "mods/basegame/a.dds") + "\r\n" + (tree_ / "mods/basegame/sub/b.dds") +
                "\r\n" + (tree_ / "mods/copy.dds") + "\r\n");
  EXPECT_FALSE(fs::exists(tree_ / "mods/copy.dds"));
  EXPECT_EQ(ReadWholeFile(tree_ / "base/a.dds"), "abc");
  EXPECT_EQ(ReadWholeFile(tree_ / "base/sub/b.dds"), "a");

  // Once nothing is left to stay, the run is plainly done.
  fs::remove(tree_ / "mods/basegame");
  Result again = Run("--quiet move-dups " + Quoted(tree_ / "mods") + DataDir());
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.err, "");
}

// In a terminal 40 columns wide, standard output and error on it both:
// the notice, what was found, the warnings, then where the list is, each
// message one line however long (the terminal wraps, not the program).
TEST_F(CliTest, ClosingLinesComeInOrderUnwrappedInANarrowTerminal) {
  if (testing::RunShellCommand("command -v script >/dev/null") != 0)
    GTEST_SKIP() << "no script(1) to give the program a terminal";
  tree_.WriteFile("base/a.dds", "abc");
  tree_.WriteFile("base/sub/b.dds", "a");
  tree_.WriteFile("mods/copy.dds", "abc");
  ASSERT_EQ(Run("make-hash-list " + Quoted(tree_ / "base") + DataDir()).status, 0);
  const std::string inner = "stty cols 40; " + Quoted(MORVALIN_CLI_PATH) + " --quiet move-dups " +
                            Quoted(tree_.Path()) + DataDir();
  Result moved = RunShell("script -qec " + Quoted(inner) + " /dev/null");
  EXPECT_EQ(moved.status, 3) << moved.err;
  std::string out = moved.out;
  for (size_t at = 0; (at = out.find('\r', at)) != std::string::npos;) out.erase(at, 1);
  EXPECT_EQ(out,
            "Done! DeleteTextures.txt was created\n"
            "3 textures searched, 3 duplicates (7 bytes), 1 moved to the trash, 2 stayed in "
            "place\n"
            "morvalin-cli: 2 of 3 duplicates lie inside \"" +
                (tree_ / "base") +
                "\", the folder HashList.db was made from: they are originals, which a "
                "move run keeps.\n"
                "2 of 3 duplicates stayed in place; the first, \"" +
                (tree_ / "base/a.dds") +
                "\": it is one of the textures the hash list was made from. "
                "DeleteTextures.txt lists all duplicates.\n" +
                WrittenTo("DeleteTextures.txt"));
}

// The ways a trash refuses, by their place in the table below.
enum class Refusal { PlainFileForTrash, UnwritableTrash, FullFileSystem };

class CliRefusingTrashTest : public CliTest, public ::testing::WithParamInterface<Refusal> {};

// Trashes that refuse: nothing moves, the file is listed, and the run says
// so on standard error and exits with 3. Root writes anywhere, so the
// unwritable trash is tried by the program run as nobody.
TEST_P(CliRefusingTrashTest, ATrashThatRefusesLeavesTheFilesAndExitsWithThree) {
  data_.WriteFile("HashList.db", "900150983cd24fb0d6963f7d28e17f72\r\n");
  const std::string home = scratch_.MakeDir("home");
  const auto withHome = [&] {
    return "env HOME=" + Quoted(home) + " XDG_DATA_HOME=" + Quoted(home) + " " +
           Quoted(MORVALIN_CLI_PATH);
  };
  struct Case {
    const char* what;
    std::function<std::string(std::string& folder)>
        arrange;         // gives the program to run, or "" to skip
    const char* reason;  // the reason given, where it is known
  };
  const Case cases[] = {
      {"a plain file where the trash folder should be",
       [&](std::string&) {
         fs::remove_all(home + "/Trash");
         std::ofstream(home + "/Trash") << "not a folder";
         return withHome();
       },
       nullptr},
      {"a trash folder without write permission",
       [&](std::string& folder) -> std::string {
         if (geteuid() != 0 || testing::RunShellCommand("command -v setpriv >/dev/null") != 0)
           return "";
         fs::remove_all(home + "/Trash");
         const std::string trash = scratch_.MakeDir("home/Trash");
         for (const std::string& path : {scratch_.Path(), home, trash, folder, folder + "/a.dds",
                                         data_.Path(), data_ / "HashList.db"}) {
           if (chown(path.c_str(), 65534, 65534) != 0) return "";
         }
         fs::permissions(trash, fs::perms::owner_read | fs::perms::owner_exec);
         // A copy nobody can reach: the build folder may lie below one only
         // its owner may enter.
         const std::string program = scratch_ / "morvalin-cli";
         fs::copy_file(MORVALIN_CLI_PATH, program, fs::copy_options::overwrite_existing);
         return "setpriv --reuid=65534 --regid=65534 --clear-groups env HOME=" + Quoted(home) +
                " XDG_DATA_HOME=" + Quoted(home) + " " + Quoted(program);
       },
       nullptr},
      {"the trash and the tree on a full file system",
       [&](std::string& folder) -> std::string {
         fs::remove_all(home + "/Trash");
         if (mount("morvalin-test", home.c_str(), "tmpfs", 0, "size=256k") != 0) return "";
         fs::create_directories(home + "/Trash/files");
         fs::create_directories(home + "/Trash/info");
         folder = home + "/tree";
         fs::create_directories(folder);
         std::ofstream(folder + "/a.dds") << "abc";
         std::ofstream filler(home + "/filler", std::ios::binary);
         const std::string block(4096, 'x');
         while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
         }
         return withHome();
       },
       "its restore information cannot be written: No space left on device"},
  };
  {
    const Case& c = cases[static_cast<int>(GetParam())];
    SCOPED_TRACE(c.what);
    TempDir tree;
    std::string folder = tree.Path();
    tree.WriteFile("a.dds", "abc");
    fs::remove(data_ / "DeleteTextures.txt");
    const std::string program = c.arrange(folder);
    if (program.empty())
      GTEST_SKIP() << c.what << ": cannot be arranged here (needs root, setpriv, mount)";
    const std::string texture = folder + "/a.dds";
    Result moved = RunShell(program + " --quiet move-dups " + Quoted(folder) + DataDir());
    EXPECT_EQ(moved.status, 3) << moved.err;
    EXPECT_EQ(moved.out,
              "Done! DeleteTextures.txt was created\n1 texture searched, 1 duplicate "
              "(3 bytes), 0 moved to the trash, 1 stayed in place\n" +
                  WrittenTo("DeleteTextures.txt"));
    const std::string start =
        "morvalin-cli: 1 of 1 duplicate stayed in place; the first, \"" + texture + "\": ";
    EXPECT_EQ(moved.err.rfind(start, 0), 0u) << moved.err;
    if (c.reason) {
      EXPECT_EQ(moved.err.find(c.reason), start.size()) << moved.err;
    }
    EXPECT_NE(moved.err.find(". DeleteTextures.txt lists all duplicates.\n"), std::string::npos)
        << moved.err;
    EXPECT_EQ(ReadWholeFile(texture), "abc");
    EXPECT_EQ(ReadWholeFile(data_ / "DeleteTextures.txt"), texture + "\r\n");
    if (GetParam() == Refusal::FullFileSystem) {
      EXPECT_TRUE(fs::is_empty(home + "/Trash/info")) << "no info without its file";
      EXPECT_TRUE(fs::is_empty(home + "/Trash/files"));
      umount2(home.c_str(), MNT_DETACH);
    }
  }
}

std::string RefusalName(const ::testing::TestParamInfo<Refusal>& refusal) {
  switch (refusal.param) {
    case Refusal::PlainFileForTrash:
      return "PlainFileForTrash";
    case Refusal::UnwritableTrash:
      return "UnwritableTrash";
    case Refusal::FullFileSystem:
      return "FullFileSystem";
  }
  return "";
}

INSTANTIATE_TEST_SUITE_P(Refusals, CliRefusingTrashTest,
                         ::testing::Values(Refusal::PlainFileForTrash, Refusal::UnwritableTrash,
                                           Refusal::FullFileSystem),
                         RefusalName);

// Run as an ordinary user, a folder it may not list is passed over but
// told: on standard error after the notice, with the "done, but" status.
TEST_F(CliTest, FoldersThatCannotBeListedAreToldWithStatusThree) {
  const auto asNobody = testing::AsNobodyCommandPrefix();
  if (!asNobody)
    GTEST_SKIP() << "setpriv is missing, and this runs as root, which may list any folder";
  tree_.WriteFile("mods/a.dds", "abc");
  tree_.WriteFile("mods/locked/b.dds", "abc");
  const std::string list =
      "0cc175b9c0f1b6a831c399e269772661\r\n900150983cd24fb0d6963f7d28e17f72\r\n";
  data_.WriteFile("HashList.db", list);
  testing::OpenToOthers(tree_ / "mods/a.dds");
  fs::permissions(data_ / "HashList.db", fs::perms::others_read | fs::perms::others_write,
                  fs::perm_options::add);
  fs::permissions(data_.Path(), fs::perms::all);
  fs::permissions(tree_ / "mods/locked", fs::perms::none);
  const std::string cli = *asNobody + Quoted(MORVALIN_CLI_PATH);

  // Nobody has no cache folder, which would be said too.
  Result tested = RunShell(cli + " test-run " + Quoted(tree_ / "mods") + DataDir() + " --no-cache");
  EXPECT_EQ(tested.status, 3) << tested.err;
  EXPECT_EQ(tested.out,
            "Done! DeleteTextures.txt was created\n"
            "1 texture searched, 1 duplicate (3 bytes)\n" +
                WrittenTo("DeleteTextures.txt"));
  EXPECT_EQ(tested.err, "morvalin-cli: 1 folder was passed over; the first, \"" +
                            (tree_ / "mods/locked") + "\": Permission denied.\n");
  EXPECT_EQ(ReadWholeFile(data_ / "DeleteTextures.txt"), (tree_ / "mods/a.dds") + "\r\n");

  // The chosen folder itself: the list it replaces held two records.
  fs::permissions(tree_ / "mods", fs::perms::owner_all);
  Result made =
      RunShell(cli + " make-hash-list " + Quoted(tree_ / "mods") + DataDir() + " --no-cache");
  EXPECT_EQ(made.status, 3) << made.err;
  EXPECT_EQ(made.out,
            "Done! HashList.db was created\nCurrent hash list: 0 records\n"
            "0 textures searched, 0 distinct contents\n" +
                WrittenTo("HashList.db"));
  // Nobody has no trash: the previous list is kept beside the new one.
  const std::string previous = data_ / "HashList.db.previous";
  const std::string kept = "morvalin-cli: No texture was found below \"" + (tree_ / "mods") +
                           "\"; the previous HashList.db, with 2 records, is kept as \"" +
                           previous + "\" (the trash did not take it: ";
  EXPECT_EQ(made.err.substr(0, kept.size()), kept);
  const std::string passedOver = ").\n1 folder was passed over; the first, \"" + (tree_ / "mods") +
                                 "\": Permission denied. HashList.db now holds 0 records; it "
                                 "held 2 before.\n";
  EXPECT_TRUE(made.err.ends_with(passedOver)) << made.err;
  EXPECT_EQ(ReadWholeFile(previous), list);
  fs::permissions(tree_ / "mods/locked", fs::perms::owner_all);
}

// A folder whose path is longer than one system call takes is searched
// like any other; a folder that cannot be reached says why instead of "does
// not exist".
TEST_F(CliTest, ChosenFolderOfAnyLengthOrUnreachableSaysWhy) {
  const std::string file = tree_.WriteFileBeyondPathLimit("deep.dds", "a");
  const std::string deep = file.substr(0, file.rfind('/'));

  Result made = Run("make-hash-list " + Quoted(deep) + DataDir());
  EXPECT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(made.out,
            "Done! HashList.db was created\nCurrent hash list: 1 records\n"
            "1 texture searched, 1 distinct content\n" +
                WrittenTo("HashList.db"));
  EXPECT_EQ(ReadWholeFile(data_ / "HashList.db"), "0cc175b9c0f1b6a831c399e269772661\r\n");

  const std::string tooLong = tree_ / std::string(300, 'x');
  Result refused = Run("make-hash-list " + Quoted(tooLong) + DataDir());
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            "morvalin-cli: Folder \"" + tooLong + "\" cannot be opened. File name too long.\n");
  EXPECT_EQ(testing::RunShellCommand(
                "rm -rf " + Quoted(file.substr(0, file.find('/', tree_.Path().size() + 1)))),
            0);
}

// Short enough for one screen, every option there, two examples, and a
// usage that its manual page can take whole into its SYNOPSIS.
TEST_F(CliTest, HelpIsShortAndNamesEveryOptionExampleAndExitStatus) {
  Result help = Run("--help");
  EXPECT_EQ(help.status, 0);
  std::vector<std::string> lines;
  for (size_t start = 0; start < help.out.size();) {
    const size_t end = help.out.find('\n', start);
    lines.push_back(help.out.substr(start, end - start));
    start = end == std::string::npos ? help.out.size() : end + 1;
  }
  EXPECT_LE(lines.size(), 40u);
  for (const std::string& line : lines) EXPECT_LE(line.size(), 79u) << line;
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Usage: morvalin-cli COMMAND FOLDER [OPTION]...");
  EXPECT_EQ(lines[1], "  or:  morvalin-cli --help | --version");
  EXPECT_NE(lines[2].rfind("  ", 0), 0u) << "the usage goes on: " << lines[2];
  for (const char* text :
       {"  0    done\n", "  1    an error", "  2    the command line",
        "  3    done, but some files", "  130  stopped by Ctrl+C", "make-hash-list FOLDER",
        "test-run FOLDER", "move-dups FOLDER", "--data-dir DIR", "--jobs N", "--disk KIND",
        "--no-cache", "-q, --quiet", "-h, --help", "-V, --version",
        "Examples:\n  morvalin-cli make-hash-list "}) {
    EXPECT_NE(help.out.find(text), std::string::npos) << text;
  }
  EXPECT_NE(help.out.find("\n  morvalin-cli move-dups "), std::string::npos);
  Result version = Run("-V");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, Run("--version").out);
}

TEST_F(CliTest, DataLivesBesideTheProgramByDefault) {
  const std::string copy = scratch_ / "morvalin-cli";
  fs::copy_file(MORVALIN_CLI_PATH, copy);
  tree_.WriteFile("t.dds", "a");
  Result made = Run("make-hash-list " + Quoted(tree_.Path()), copy);
  EXPECT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(ReadWholeFile(scratch_ / "HashList.db"), "0cc175b9c0f1b6a831c399e269772661\r\n");
}

// Every way a run can fail: one line on standard error that starts with the
// program's name and ends in a full stop, nothing on standard output, no
// list or report written, and status 1. What needs root (a mount) or an
// ordinary user (a file root could read) is skipped where it cannot be had.
TEST_F(CliTest, EveryErrorStartsWithTheProgramsNameAndExitsWithOne) {
  tree_.WriteFile("t.dds", "a");
  const std::string file = tree_.WriteFile("plain.txt", "x");
  const std::string tooLong = tree_ / std::string(300, 'x');
  const std::string cli = Quoted(MORVALIN_CLI_PATH) + " ";
  const std::optional<std::string> asNobody = testing::AsNobodyCommandPrefix();
  const std::string full = scratch_.MakeDir("full");
  struct Case {
    const char* what;
    std::function<std::string()> arrange;  // the command line, or "" when it cannot be had
    std::string message;                   // after "morvalin-cli: ", up to the system's text
  };
  const Case cases[] = {
      {"no hash list", [&] { return cli + "test-run " + Quoted(tree_.Path()) + DataDir(); },
       "Cannot open file \"" + (data_ / "HashList.db") + "\". No such file or directory."},
      {"a folder that is not there",
       [&] { return cli + "make-hash-list " + Quoted(tree_ / "missing") + DataDir(); },
       "Folder \"" + (tree_ / "missing") + "\" does not exist or is not a folder."},
      {"a plain file for the folder",
       [&] { return cli + "make-hash-list " + Quoted(file) + DataDir(); },
       "Folder \"" + file + "\" does not exist or is not a folder."},
      {"a folder name too long to open",
       [&] { return cli + "make-hash-list " + Quoted(tooLong) + DataDir(); },
       "Folder \"" + tooLong + "\" cannot be opened. File name too long."},
      {"a data folder that is not there",
       [&] {
         return cli + "make-hash-list " + Quoted(tree_.Path()) + " --data-dir " +
                Quoted(tree_ / "nope");
       },
       "Data folder \"" + (tree_ / "nope") + "\" does not exist or is not a folder."},
      {"a hash list the user may not read",
       [&]() -> std::string {
         if (!asNobody) return "";
         testing::OpenToOthers(tree_ / "t.dds");
         data_.WriteFile("HashList.db", "0cc175b9c0f1b6a831c399e269772661\r\n");
         fs::permissions(data_ / "HashList.db", fs::perms::none);
         fs::permissions(data_.Path(), fs::perms::all);
         return *asNobody + cli + "test-run " + Quoted(tree_.Path()) + DataDir();
       },
       "Cannot open file \"" + (data_ / "HashList.db") + "\". Permission denied."},
      {"a texture the user may not read",
       [&]() -> std::string {
         if (!asNobody) return "";
         const std::string locked = tree_.WriteFile("locked/l.dds", "b");
         testing::OpenToOthers(locked);
         fs::permissions(locked, fs::perms::none);
         fs::permissions(data_.Path(), fs::perms::all);
         return *asNobody + cli + "make-hash-list " + Quoted(tree_ / "locked") + DataDir();
       },
       "Cannot open file \"" + (tree_ / "locked/l.dds") + "\". Permission denied."},
      {"a data folder on a full disk",
       [&]() -> std::string {
         if (mount("morvalin-test", full.c_str(), "tmpfs", 0, "size=16k") != 0) return "";
         std::ofstream filler(full + "/filler");
         const std::string block(4096, 'x');
         while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
         }
         return cli + "make-hash-list " + Quoted(tree_.Path()) + " --data-dir " + Quoted(full);
       },
       // The record of the folder is written first, so that no list is
       // ever left without the guard of the folder it was made from.
       "Stream write error in file \"" + full + "/HashList.source\". No space left on device."},
  };
  std::string unarranged;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string commandLine = c.arrange();
    if (commandLine.empty()) {
      unarranged += std::string(unarranged.empty() ? "" : "; ") + c.what;
      continue;
    }
    Result r = RunShell(commandLine);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err, "morvalin-cli: " + c.message + "\n");
    EXPECT_EQ(r.out, "");
    fs::remove(data_ / "HashList.db");
  }
  umount2(full.c_str(), MNT_DETACH);
  EXPECT_FALSE(fs::exists(data_ / "HashList.db"));
  EXPECT_FALSE(fs::exists(data_ / "DeleteTextures.txt"));
  if (!unarranged.empty())
    GTEST_SKIP() << "cannot be arranged here (needs setpriv, or root for a mount): " << unarranged;
}

// What standard output could not take is told on standard error, and the
// run does not count as done.
TEST_F(CliTest, AStandardOutputThatCannotBeWrittenIsAnError) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  tree_.WriteFile("t.dds", "a");
  for (const std::string& args : {std::string("--version"), std::string("--help"),
                                  "make-hash-list " + Quoted(tree_.Path()) + DataDir()}) {
    SCOPED_TRACE(args);
    Result r = RunShell("{ " + Quoted(MORVALIN_CLI_PATH) + " " + args + " >/dev/full; }");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err.rfind("morvalin-cli: standard output cannot be written", 0), 0u) << r.err;
  }
}

// An interrupt (Ctrl+C), or the terminal closed under the run (SIGHUP):
// the report lists what had gone by then, so that it can be found.
TEST_F(CliTest, InterruptStopsAtTheNextFileAndListsWhatHadGone) {
  for (const int signal : {SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    fs::remove_all(tree_.Path());
    fs::create_directories(tree_.Path());
    for (int i = 0; i < 3000; ++i) tree_.WriteFile("t" + std::to_string(i) + ".dds", "abc");
    data_.WriteFile("HashList.db", "900150983cd24fb0d6963f7d28e17f72\r\n");
    const std::string out = scratch_ / "out";
    const std::string command = "exec " + Quoted(MORVALIN_CLI_PATH) + " move-dups " +
                                Quoted(tree_.Path()) + DataDir() + " --jobs 1 >" + Quoted(out) +
                                " 2>&1";
    const std::string trashed = testing::TrashFolder() + "/files";
    const auto countTrashed = [&] {
      size_t count = 0;
      std::error_code ec;
      for (auto it = fs::directory_iterator(trashed, ec); !ec && it != fs::directory_iterator();
           ++it) {
        ++count;
      }
      return count;
    };
    const size_t before = countTrashed();
    testing::ChildProcess child(command);
    // Interrupt once the first duplicate is in the trash; a child that ends or
    // stalls before fails the test.
    const auto deadline = std::chrono::steady_clock::now() + testing::kChildDeadline;
    while (countTrashed() == before) {
      ASSERT_TRUE(child.Running()) << "ended before moving anything: " << ReadWholeFile(out);
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "moved nothing in time";
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(kill(child.Pid(), signal), 0);
    EXPECT_EQ(child.Wait(), 130) << ReadWholeFile(out);
    const size_t moved = countTrashed() - before;
    EXPECT_GE(moved, 1u);
    EXPECT_LT(moved, 3000u);
    // Each duplicate found is moved at once, so the report lists the moved.
    const std::string report = ReadWholeFile(data_ / "DeleteTextures.txt");
    EXPECT_EQ(static_cast<size_t>(std::count(report.begin(), report.end(), '\n')), moved);
    for (const auto& entry : fs::directory_iterator(data_.Path())) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "HashList.db" || name == "DeleteTextures.txt") << name;  // no temporary
    }
    fs::remove(data_ / "DeleteTextures.txt");
    // The stop is quiet but for what had already gone.
    const std::string files = std::to_string(moved) + (moved == 1 ? " file" : " files");
    const std::string duplicates =
        std::to_string(moved) + (moved == 1 ? " duplicate" : " duplicates");
    EXPECT_EQ(ReadWholeFile(out), "Cancelled. " + files +
                                      " had already gone to the trash; DeleteTextures.txt lists "
                                      "the " +
                                      duplicates + " found before the stop.\n");
  }
}

// Under a locale whose character set is not UTF-8 the report still holds
// each path's bytes, so every line names the real file: converted, a name
// outside the set would turn into "?" and name none (or another one).
TEST_F(CliTest, ReportUnderALatin1LocaleNamesTheRealFilesByteForByte) {
  const std::string locales = scratch_.MakeDir("locales");
  const std::string locale = "en_US.ISO-8859-1";
  const std::string env = "LOCPATH=" + Quoted(locales) + " LC_ALL=" + locale;
  if (std::system(("localedef -i en_US -f ISO-8859-1 " + Quoted(locales + "/" + locale) +
                   " >/dev/null 2>&1")
                      .c_str()) != 0) {
    GTEST_SKIP() << "localedef cannot build " << locale << " here (package locales missing)";
  }
  const std::string charmap = scratch_ / "charmap";
  ASSERT_EQ(std::system((env + " locale charmap >" + Quoted(charmap) + " 2>/dev/null").c_str()), 0);
  ASSERT_EQ(ReadWholeFile(charmap), "ISO-8859-1\n") << "the test would not show anything";

  const std::vector<std::string> names = {"caf\xC3\xA9.dds",               // UTF-8 e-acute
                                          "na\xEFve.dds",                  // a Latin-1 byte
                                          "\xE6\x97\xA5\xE6\x9C\xAC.dds",  // outside the set
                                          "caf?.dds",                      // what a conversion gave
                                          "plain.dds"};
  std::vector<std::string> expected;
  for (size_t i = 0; i < names.size(); ++i) {
    tree_.WriteFile("base/" + std::to_string(i) + ".dds", "content " + std::to_string(i));
    expected.push_back(tree_.WriteFile("mods/" + names[i], "content " + std::to_string(i)));
  }
  tree_.WriteFile("mods/unique.dds", "in no list");
  const std::string cli = " " + Quoted(MORVALIN_CLI_PATH) + " ";
  Result made = Run(env + cli + "make-hash-list " + Quoted(tree_ / "base") + DataDir(), "env");
  ASSERT_EQ(made.status, 0) << made.err;
  Result tested = Run(env + cli + "test-run " + Quoted(tree_ / "mods") + DataDir(), "env");
  ASSERT_EQ(tested.status, 0) << tested.err;

  std::vector<std::string> lines;
  const std::string report = ReadWholeFile(data_ / "DeleteTextures.txt");
  for (size_t start = 0, end; (end = report.find("\r\n", start)) != std::string::npos;
       start = end + 2) {
    lines.push_back(report.substr(start, end - start));
  }
  std::sort(lines.begin(), lines.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(lines, expected);
  for (const std::string& line : lines)
    EXPECT_EQ(ReadWholeFile(line).rfind("content ", 0), 0u) << line;
}

// The reason in one line and where to read on, not the whole help.
TEST_F(CliTest, WrongCallsSayWhyInOneLineAndExitWithTwo) {
  const struct {
    const char* args;
    const char* reason;
  } cases[] = {
      {"", "no command given"},
      {"scan /tmp", "unknown command scan"},
      {"test-run", "test-run needs exactly one FOLDER"},
      {"test-run a b", "test-run needs exactly one FOLDER"},
      {"--bogus test-run /tmp", "unknown option --bogus"},
      {"test-run /tmp --data-dir", "--data-dir needs a folder"},
      {"test-run /tmp --disk", "--disk needs hdd, ssd or auto"},
      {"test-run /tmp --disk=tape", "--disk takes hdd, ssd or auto"},
      {"test-run /tmp --disk SSD", "--disk takes hdd, ssd or auto"},
  };
  for (const auto& c : cases) {
    Result r = Run(c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_EQ(r.err, std::string("morvalin-cli: ") + c.reason + "\nTry 'morvalin-cli --help'.\n")
        << c.args;
    EXPECT_EQ(r.out, "") << c.args;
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
