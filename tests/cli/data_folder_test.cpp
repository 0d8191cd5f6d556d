// Where morvalin-cli keeps its lists: beside the program when it may write
// the program's folder, else in the user's data folder; --data-dir wins.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace morvalin {
namespace {

namespace fs = std::filesystem;
using testing::ReadWholeFile;
using testing::RunShellCommand;
using testing::TempDir;

// The digests of "a" and "abc" (RFC 1321's test suite), in list order.
constexpr const char* kTwoRecords =
    "0cc175b9c0f1b6a831c399e269772661\r\n900150983cd24fb0d6963f7d28e17f72\r\n";
// Prefix that makes setpriv start the program with uid and gid 65534 and no supplementary groups,
// the same ids ShareWithNobody gives the folders.
constexpr const char* kAsNobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";

// Wraps text in single quotes for sh and turns each embedded quote into '\'' (close, escaped
// quote, reopen), so it's becomes 'it'\''s'; every path put into a shell line goes through here so
// spaces stay inside one word.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// How Run treats XDG_DATA_HOME: removed from the environment, present but empty, set to a relative
// path, or set to the copy's own data home.
enum class DataHome { Unset, Empty, Relative, Absolute };
enum class Where { ProgramFolder, DefaultUserData, XdgUserData, DataDirOption };

// One installed or portable copy of the program with its own home, data
// home and texture tree.
class Copy {
 public:
  // Member initializers have already set the paths from root_. The program is copied into usr/bin,
  // and two textures holding "a" and "abc" are written so that a hash list built from the tree
  // must equal kTwoRecords.
  Copy() {
    fs::create_directories(program_);
    fs::copy_file(MORVALIN_CLI_PATH, program_ + "/morvalin-cli");
    for (const std::string& folder : {home_, dataHome_, dataDir_}) fs::create_directories(folder);
    root_.WriteFile("tree/a.dds", "a");
    root_.WriteFile("tree/sub/b.dds", "abc");
  }

  // Lets the ordinary user nobody reach the program and the tree, and write
  // the home and data folders.
  void ShareWithNobody() const {
    // Adds read and search for others to the temp root without replacing its other bits, so nobody
    // can walk down to the program and the tree.
    fs::permissions(root_.Path(), fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::add);
    for (const std::string& folder : {home_, dataHome_, dataDir_}) {
      // chown fails unless run as root; an ASSERT in this helper returns only from the helper, so
      // the calling test goes on.
      ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0) << folder;
    }
  }

  // Builds one shell line from the environment, the optional setpriv prefix, the program with
  // --quiet, the command, the tree and an optional --data-dir. Stdout is dropped, stderr is read
  // back into errors, and RunShellCommand's result is returned for comparison with the exit code.
  int Run(const std::string& command, DataHome dataHome, bool dataDirOption, bool asNobody,
          std::string& errors) const {
    std::string line = "env HOME=" + Quoted(home_);
    switch (dataHome) {
      case DataHome::Unset:
        // Unset rebuilds the prefix instead of appending, because env reads its -u option before
        // any NAME=VALUE assignment.
        line = "env -u XDG_DATA_HOME HOME=" + Quoted(home_);
        break;
      case DataHome::Empty:
        // Leaves the variable present with an empty value, which differs from the Unset case.
        line += " XDG_DATA_HOME=";
        break;
      case DataHome::Relative:
        line += " XDG_DATA_HOME=relative/data";
        break;
      case DataHome::Absolute:
        line += " XDG_DATA_HOME=" + Quoted(dataHome_);
        break;
    }
    line += " " + std::string(asNobody ? kAsNobody : "") + Quoted(program_ + "/morvalin-cli") +
            " --quiet " + command + " " + Quoted(root_ / "tree");
    if (dataDirOption) line += " --data-dir " + Quoted(dataDir_);
    const std::string err = root_ / "err";
    // The err file is overwritten on each run, so errors holds only this run's messages.
    const int status = RunShellCommand(line + " >/dev/null 2>" + Quoted(err));
    errors = ReadWholeFile(err);
    return status;
  }

  // The folder of the lists, ending in the separator.
  std::string Folder(Where where) const {
    // For example, with home_ at <root>/home, DefaultUserData gives
    // <root>/home/.local/share/morvalin/.
    switch (where) {
      case Where::ProgramFolder:
        return program_ + "/";
      case Where::DefaultUserData:
        return home_ + "/.local/share/morvalin/";
      case Where::XdgUserData:
        return dataHome_ + "/morvalin/";
      case Where::DataDirOption:
        return dataDir_ + "/";
    }
    // Reached only for a value outside the four enumerators; gives an empty string.
    return {};
  }

  const std::string& Program() const { return program_; }
  const std::string& Home() const { return home_; }

 private:
  // root_ is declared before the path members, so it is constructed before they are initialised
  // from it.
  TempDir root_;
  std::string program_ = root_ / "usr/bin";
  std::string home_ = root_ / "home";
  std::string dataHome_ = root_ / "data-home";
  std::string dataDir_ = root_ / "data-dir";
};

// One row of the place table: the mode set on the program folder, whether nobody runs the program,
// the XDG_DATA_HOME setting, whether --data-dir is passed, and where the lists must appear.
struct PlaceCase {
  const char* name;
  fs::perms programFolder;
  bool asNobody;
  DataHome dataHome;
  bool dataDirOption;
  Where where;
};

// kWritable is 0755, so only the folder's owner may write; kReadOnly is 0555, writable by no one
// through its mode.
constexpr fs::perms kWritable = fs::perms::owner_all | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read |
                                fs::perms::others_exec;
constexpr fs::perms kReadOnly = fs::perms::owner_read | fs::perms::owner_exec |
                                fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec;

// A relative or empty data home falls back like an unset one. As nobody, kWritable still leaves
// the root-owned folder closed, so only perms::all (0777) keeps the lists beside the program.
const PlaceCase kPlaceCases[] = {
    {"writable folder, data home set", kWritable, false, DataHome::Absolute, false,
     Where::ProgramFolder},
    {"read-only folder", kReadOnly, false, DataHome::Unset, false, Where::DefaultUserData},
    {"read-only folder, empty data home", kReadOnly, false, DataHome::Empty, false,
     Where::DefaultUserData},
    {"read-only folder, relative data home", kReadOnly, false, DataHome::Relative, false,
     Where::DefaultUserData},
    {"read-only folder, data home set", kReadOnly, false, DataHome::Absolute, false,
     Where::XdgUserData},
    {"read-only folder, --data-dir", kReadOnly, false, DataHome::Absolute, true,
     Where::DataDirOption},
    {"writable folder, --data-dir", kWritable, false, DataHome::Unset, true, Where::DataDirOption},
    {"nobody, root's folder", kWritable, true, DataHome::Unset, false, Where::DefaultUserData},
    {"nobody, root's folder, data home set", kWritable, true, DataHome::Absolute, false,
     Where::XdgUserData},
    {"nobody, folder open to all", fs::perms::all, true, DataHome::Unset, false,
     Where::ProgramFolder},
};

// gtest calls PrintTo to show a parameter in failure messages, so the case's name is printed
// instead of its raw bytes.
void PrintTo(const PlaceCase& c, std::ostream* out) { *out << c.name; }

// The case's name in letters and digits, for the test's name.
std::string PlaceCaseName(const ::testing::TestParamInfo<PlaceCase>& info) {
  // Each run of characters that are not letters or digits is dropped and the next kept character
  // is capitalised, so "read-only folder, --data-dir" becomes "ReadOnlyFolderDataDir".
  std::string name;
  bool upper = true;
  for (const char* p = info.param.name; *p != '\0'; ++p) {
    if (std::isalnum(static_cast<unsigned char>(*p)) == 0) {
      upper = true;
      continue;
    }
    name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*p))) : *p;
    upper = false;
  }
  return name;
}

class DataFolderPlaceTest : public ::testing::TestWithParam<PlaceCase> {};

// Root may write any folder on a writable mount, so the program judges root
// by the folder's mode; the cases run as nobody check the kernel's own
// answer for an ordinary user.
TEST_P(DataFolderPlaceTest, ListsLiveBesideAWritableProgramElseInTheUsersDataFolder) {
  const PlaceCase& c = GetParam();
  // Switching to another user with setpriv needs root; the other cases run under any user.
  if (c.asNobody && geteuid() != 0) GTEST_SKIP() << "only root can start a program as nobody";
  Copy copy;
  if (c.asNobody) copy.ShareWithNobody();
  // Sets the mode outright after ShareWithNobody, so the case's mode is the one in force when the
  // program runs.
  fs::permissions(copy.Program(), c.programFolder);
  const std::string lists = copy.Folder(c.where);

  // The first start finds no hash list, and the message names the place.
  std::string errors;
  EXPECT_EQ(copy.Run("test-run", c.dataHome, c.dataDirOption, c.asNobody, errors), 1);
  // rfind with position 0 can match only at the start, so this checks that the message begins with
  // the expected text.
  EXPECT_EQ(errors.rfind("morvalin-cli: Cannot open file \"" + lists + "HashList.db\". ", 0), 0u)
      << errors;

  EXPECT_EQ(copy.Run("make-hash-list", c.dataHome, c.dataDirOption, c.asNobody, errors), 0)
      << errors;
  EXPECT_EQ(ReadWholeFile(lists + "HashList.db"), kTwoRecords);
  // Every other place must stay without a list, so the program writes to exactly one.
  for (Where other :
       {Where::ProgramFolder, Where::DefaultUserData, Where::XdgUserData, Where::DataDirOption}) {
    if (other != c.where) {
      EXPECT_FALSE(fs::exists(copy.Folder(other) + "HashList.db")) << copy.Folder(other);
    }
  }
  // Only the user data folders are created by the program; the mask keeps the permission and
  // special bits, and they must be exactly 0700.
  if (c.where == Where::DefaultUserData || c.where == Where::XdgUserData) {
    struct stat info {};
    ASSERT_EQ(stat(lists.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u) << "the new data folder is the user's own";
  }
}

INSTANTIATE_TEST_SUITE_P(Places, DataFolderPlaceTest, ::testing::ValuesIn(kPlaceCases),
                         PlaceCaseName);

// An installed copy keeps its lists in the user's data folder whoever runs
// it: root may write /usr/bin or a folder a package installed, but its lists
// do not belong there.
TEST(DataFolderTest, AnInstalledCopyKeepsItsListsInTheDataFolderForRootToo) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can lay out a system folder for the copy";
  enum class Installed { UnderSystemPrefix, InPackageFolder };
  struct Case {
    const char* name;
    Installed installed;
    bool asNobody;
  };
  const Case cases[] = {
      {"root, under /opt", Installed::UnderSystemPrefix, false},
      {"nobody, under /opt", Installed::UnderSystemPrefix, true},
      {"root, in a folder a package owns", Installed::InPackageFolder, false},
      {"nobody, in a folder a package owns, open to all", Installed::InPackageFolder, true},
  };
  // Each case gets a fresh Copy and dpkg database, both removed when the iteration ends.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Copy copy;
    TempDir admin;
    if (c.asNobody) copy.ShareWithNobody();
    const std::string lists = copy.Folder(Where::DefaultUserData);
    std::string program = copy.Program() + "/morvalin-cli";
    std::string launch;
    if (c.installed == Installed::UnderSystemPrefix) {
      // A private /opt in a mount namespace of the child's own.
      const std::string probe = "unshare -m --propagation private true 2>/dev/null";
      // The probe checks that unshare can make a mount namespace here before it is relied on.
      if (RunShellCommand(probe) != 0) GTEST_SKIP() << "no mount namespace for a private /opt";
      // In the child's own namespace a tmpfs covers /opt, the program ($0) is copied into
      // /opt/morvalin, and then "$@", the rest of the line run appends, is exec'd; the host's /opt
      // is untouched.
      launch =
          "unshare -m --propagation private sh -c 'mount -t tmpfs -o mode=0755 none /opt && "
          "mkdir /opt/morvalin && cp \"$0\" /opt/morvalin/ && exec \"$@\"' " +
          Quoted(program) + " ";
      // This path exists only inside that namespace.
      program = "/opt/morvalin/morvalin-cli";
    } else {
      // The folder is listed among a package's files; an ordinary user could
      // write it, were it not an installed copy's.
      fs::permissions(copy.Program(), fs::perms::all);
      if (RunShellCommand("command -v dpkg-query >/dev/null") != 0) {
        GTEST_SKIP() << "no dpkg-query to ask which package owns a folder";
      }
      // A database of dpkg's own shape, so that dpkg-query reads it.
      admin.WriteFile("status",
                      "Package: morvalin-test\nStatus: install ok installed\nPriority: optional\n"
                      "Section: misc\nMaintainer: Test <test@example.org>\nArchitecture: all\n"
                      "Version: 1\nDescription: a test\n\n");
      admin.MakeDir("updates");
      // The file list names the root, the program folder and the program, so a lookup in this
      // database finds both under morvalin-test.
      admin.WriteFile("info/morvalin-test.list", "/.\n" + copy.Program() + "\n" + program + "\n");
      fs::permissions(admin.Path(), fs::perms::others_read | fs::perms::others_exec,
                      fs::perm_options::add);
      // DPKG_ADMINDIR points dpkg tools at this database instead of the system's.
      launch = "env DPKG_ADMINDIR=" + Quoted(admin.Path()) + " ";
    }
    const auto run = [&](const std::string& command, std::string& errors) {
      // Home()/.. is the Copy's temp root, so err and tree are the same files Run uses.
      const std::string err = copy.Home() + "/../err";
      const std::string line = "env -u XDG_DATA_HOME HOME=" + Quoted(copy.Home()) + " " + launch +
                               (c.asNobody ? kAsNobody : "") + Quoted(program) + " --quiet " +
                               command + " " + Quoted(copy.Home() + "/../tree");
      const int status = RunShellCommand(line + " >/dev/null 2>" + Quoted(err));
      errors = ReadWholeFile(err);
      return status;
    };
    std::string errors;
    EXPECT_EQ(run("test-run", errors), 1);
    EXPECT_EQ(errors.rfind("morvalin-cli: Cannot open file \"" + lists + "HashList.db\". ", 0), 0u)
        << errors;
    EXPECT_EQ(run("make-hash-list", errors), 0) << errors;
    EXPECT_EQ(ReadWholeFile(lists + "HashList.db"), kTwoRecords);
    // Root may write the program folder here, yet no list may appear there.
    EXPECT_EQ(fs::exists(copy.Program() + "/HashList.db"), false);
  }
}

TEST(DataFolderTest, AnUncreatableDataFolderIsReportedAndNothingIsWritten) {
  Copy copy;
  // Removes every write bit, so the program folder is not a choice and the default data folder
  // must be created.
  fs::permissions(copy.Program(),
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  // A regular file named .local blocks creating .local/share/morvalin, which must be reported with
  // that path.
  const std::string blocker = copy.Home() + "/.local";
  {
    std::FILE* file = std::fopen(blocker.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
  }
  std::string errors;
  EXPECT_EQ(copy.Run("make-hash-list", DataHome::Unset, false, false, errors), 1);
  EXPECT_EQ(errors.rfind("morvalin-cli: Cannot create folder \"" + blocker + "\". ", 0), 0u)
      << errors;
  EXPECT_FALSE(fs::exists(copy.Program() + "/HashList.db"));
  // The blocking file is still a file, so the program did not replace it.
  EXPECT_TRUE(fs::is_regular_file(blocker));
}

}  // namespace
}  // namespace morvalin
