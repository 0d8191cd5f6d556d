// Our own trash: only the file that was checked goes, from the folder that
// was checked, and only once its restore information is complete and on
// disk.
#include "platform/posix/trash_can.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/posix/trash_info.h"
#include "platform/real_location.h"
#include "support/temp_dir.h"
#include "support/trash_home.h"

namespace morvalin::posix {
namespace {

namespace fs = std::filesystem;
using testing::ReadWholeFile;
using testing::TempDir;
using testing::TrashFolder;

FileIdentity IdentityNow(const std::string& path) {
  std::string error;
  const std::optional<FileIdentity> identity = IdentifyPath(path, error);
  EXPECT_TRUE(identity) << path << ": " << error;
  return identity.value_or(FileIdentity{});
}

// What the move hands the trash: the file below the chosen folder as read.
TrashRequest Checked(const std::string& chosenFolder, const std::string& path,
                     const FileIdentity& read) {
  return {chosenFolder, IdentityNow(chosenFolder), path, read};
}

bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

std::string PercentDecode(const std::string& text) {
  std::string plain;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      plain += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      plain += text[i];
    }
  }
  return plain;
}

// The trash entries of `trash` whose info says they came from `original`,
// each checked to be complete: the header, the path, a deletion date.
std::vector<std::string> EntriesFrom(const std::string& trash, const std::string& original) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(trash + "/info", ec)) {
    const std::string text = ReadWholeFile(entry.path().string());
    const size_t path = text.find("\nPath=");
    const size_t date = text.find("\nDeletionDate=");
    if (text.rfind("[Trash Info]\n", 0) != 0 || path == std::string::npos ||
        date == std::string::npos) {
      ADD_FAILURE() << "incomplete info " << entry.path() << ": " << text;
      continue;
    }
    const size_t from = path + 6;
    if (PercentDecode(text.substr(from, text.find('\n', from) - from)) != original) continue;
    const std::string name = entry.path().stem().string();
    EXPECT_TRUE(Exists(trash + "/files/" + name)) << "info without its file: " << name;
    names.push_back(name);
  }
  return names;
}

// How many info files `trash` holds.
size_t InfoCount(const std::string& trash) {
  std::error_code ec;
  size_t count = 0;
  for (auto it = fs::directory_iterator(trash + "/info", ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    ++count;
  }
  return count;
}

// The real calls, with one of them replaced.
class FaultyCalls final : public TrashCalls {
 public:
  std::function<ssize_t(int, const void*, size_t)> write;
  std::function<int(int)> fsync;
  std::function<void()> beforeRename;  // the moment between the checks and the move
  std::function<int()> rename;

  ssize_t Write(int fd, const void* data, size_t size) override {
    return write ? write(fd, data, size) : TrashCalls::Write(fd, data, size);
  }
  int Fsync(int fd) override { return fsync ? fsync(fd) : TrashCalls::Fsync(fd); }
  int RenameNoReplace(int fromFolder, const std::string& from, int toFolder,
                      const std::string& to) override {
    if (beforeRename) std::exchange(beforeRename, nullptr)();
    if (rename) return rename();
    return TrashCalls::RenameNoReplace(fromFolder, from, toFolder, to);
  }
};

class TrashCanTest : public ::testing::Test {
 protected:
  TrashResult Trash(const std::string& path, TrashCalls& calls = TrashCalls::Real()) {
    return MoveCheckedFileToTrash(Checked(tree_.Path(), path, IdentityNow(path)), calls);
  }
  TempDir tree_;
};

TEST_F(TrashCanTest, MovesTheFileWithCompleteRestoreInformationForAnyName) {
  for (const char* name : {"a.dds", "with space & 100%.dds", "\xff\xfe not utf-8.dds",
                           "line\nbreak.dds", ".hidden.dds", "no-extension"}) {
    SCOPED_TRACE(name);
    const std::string path = tree_.WriteFile(std::string("sub/") + name, "abc");
    const TrashResult result = Trash(path);
    ASSERT_TRUE(result.moved) << result.reason;
    EXPECT_FALSE(Exists(path));
    const std::vector<std::string> entries = EntriesFrom(TrashFolder(), path);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(ReadWholeFile(TrashFolder() + "/files/" + entries[0]), "abc");
  }
}

TEST_F(TrashCanTest, FilesOfOneNameGetNamesOfTheirOwnInTheTrash) {
  std::vector<std::string> paths;
  for (int i = 0; i < 14; ++i) {
    const std::string path = tree_.WriteFile("n" + std::to_string(i) + "/same.dds", "abc");
    const TrashResult result = Trash(path);
    ASSERT_TRUE(result.moved) << result.reason;
    EXPECT_EQ(EntriesFrom(TrashFolder(), path).size(), 1u);
  }
  // A file left in files/ without its info is not overwritten either.
  std::ofstream(TrashFolder() + "/files/stray.dds") << "stray";
  const TrashResult result = Trash(tree_.WriteFile("stray.dds", "abc"));
  ASSERT_TRUE(result.moved) << result.reason;
  EXPECT_EQ(ReadWholeFile(TrashFolder() + "/files/stray.dds"), "stray");
  EXPECT_TRUE(Exists(TrashFolder() + "/files/stray.2.dds"));
}

// The restore information cannot be written completely: the file stays,
// with the reason, and no half info file is left.
TEST_F(TrashCanTest, FileStaysWhenItsRestoreInformationCannotBeWritten) {
  const struct {
    const char* what;
    std::function<void(FaultyCalls&)> fail;
    const char* reason;
  } cases[] = {
      {"disk full at once",
       [](FaultyCalls& calls) {
         calls.write = [](int, const void*, size_t) -> ssize_t {
           errno = ENOSPC;
           return -1;
         };
       },
       "No space left on device"},
      {"a short write, then the quota",
       [](FaultyCalls& calls) {
         calls.write = [first = true](int fd, const void* data, size_t) mutable -> ssize_t {
           if (std::exchange(first, false)) return write(fd, data, 5);
           errno = EDQUOT;
           return -1;
         };
       },
       "Disk quota exceeded"},
      {"nothing more written, no error given",
       [](FaultyCalls& calls) {
         calls.write = [](int, const void*, size_t) -> ssize_t { return 0; };
       },
       "Input/output error"},
      {"the sync fails",
       [](FaultyCalls& calls) {
         calls.fsync = [](int) {
           errno = EIO;
           return -1;
         };
       },
       "Input/output error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = tree_.WriteFile("a.dds", "abc");
    const size_t infos = InfoCount(TrashFolder());
    FaultyCalls calls;
    c.fail(calls);
    const TrashResult result = Trash(path, calls);
    EXPECT_FALSE(result.moved);
    EXPECT_EQ(result.reason, std::string("its restore information cannot be written: ") + c.reason);
    EXPECT_EQ(ReadWholeFile(path), "abc");
    EXPECT_EQ(InfoCount(TrashFolder()), infos);
  }
}

TEST_F(TrashCanTest, FileStaysAndItsInfoGoesWhenTheMoveFails) {
  const std::string path = tree_.WriteFile("a.dds", "abc");
  const size_t infos = InfoCount(TrashFolder());
  FaultyCalls calls;
  calls.rename = [] {
    errno = EXDEV;
    return -1;
  };
  const TrashResult result = Trash(path, calls);
  EXPECT_FALSE(result.moved);
  EXPECT_EQ(result.reason, "the trash cannot take it: Invalid cross-device link");
  EXPECT_EQ(ReadWholeFile(path), "abc");
  EXPECT_EQ(InfoCount(TrashFolder()), infos);
}

// Another process swaps a folder on the way for a link to an outside
// folder that holds a file of the same name.
TEST_F(TrashCanTest, AFolderSwappedForALinkNeverSendsTheOutsideFile) {
  TempDir outside;
  const std::string stranger = outside.WriteFile("sub/x.dds", "abc");
  auto swap = [&] {
    fs::rename(tree_ / "sub", tree_ / "sub.old");
    fs::create_symlink(outside / "sub", tree_ / "sub");
  };
  {
    SCOPED_TRACE("between the checks and the move");
    const std::string path = tree_.WriteFile("sub/x.dds", "abc");
    const FileIdentity read = IdentityNow(path);
    FaultyCalls calls;
    calls.beforeRename = swap;
    const TrashResult result = MoveCheckedFileToTrash(Checked(tree_.Path(), path, read), calls);
    EXPECT_TRUE(result.moved) << result.reason;
    EXPECT_EQ(ReadWholeFile(stranger), "abc") << "the outside file stays";
    EXPECT_FALSE(Exists(tree_ / "sub.old/x.dds")) << "the file that was checked went";
    fs::remove(tree_ / "sub");
    fs::remove_all(tree_ / "sub.old");
  }
  {
    SCOPED_TRACE("before the trash is asked");
    const std::string path = tree_.WriteFile("sub/x.dds", "abc");
    const FileIdentity read = IdentityNow(path);
    swap();
    const TrashResult result = MoveCheckedFileToTrash(Checked(tree_.Path(), path, read));
    EXPECT_FALSE(result.moved);
    EXPECT_EQ(result.reason, kOutsideFolderReason);
    EXPECT_EQ(ReadWholeFile(stranger), "abc");
  }
}

// Between the checks and the move another file is renamed to the checked
// file's name: it goes back where it was.
TEST_F(TrashCanTest, AFileRenamedOverTheCheckedOneComesBack) {
  const std::string path = tree_.WriteFile("a.dds", "abc");
  const std::string other = tree_.WriteFile("other.new", "other");
  const FileIdentity read = IdentityNow(path);
  const size_t infos = InfoCount(TrashFolder());
  FaultyCalls calls;
  calls.beforeRename = [&] { fs::rename(other, path); };
  const TrashResult result = MoveCheckedFileToTrash(Checked(tree_.Path(), path, read), calls);
  EXPECT_FALSE(result.moved);
  EXPECT_EQ(result.reason, kChangedSinceReadReason);
  EXPECT_EQ(ReadWholeFile(path), "other");
  EXPECT_EQ(InfoCount(TrashFolder()), infos);
}

TEST_F(TrashCanTest, OnlyTheUnchangedFileInsideTheChosenFolderGoes) {
  TempDir outside;
  outside.WriteFile("away/b.dds", "abc");
  tree_.WriteFile("real/a.dds", "abc");
  fs::create_symlink("real", tree_ / "alias");                // stays inside
  fs::create_symlink(outside / "away", tree_ / "away");       // leads out
  fs::create_symlink("real/a.dds", tree_ / "file-link.dds");  // the link itself goes
  const std::string rewritten = tree_.WriteFile("rewritten.dds", "abc");
  const FileIdentity asRead = IdentityNow(rewritten);
  const fs::file_time_type modified = fs::last_write_time(rewritten);
  std::ofstream(rewritten, std::ios::in | std::ios::out) << "xyz";
  fs::last_write_time(rewritten, modified);
  const struct {
    std::string path;
    FileIdentity read;
    std::string reason;  // empty: it goes
  } cases[] = {
      {tree_ / "file-link.dds", IdentityNow(tree_ / "real/a.dds"), ""},
      {tree_ / "alias/a.dds", IdentityNow(tree_ / "real/a.dds"), ""},
      {tree_ / "away/b.dds", IdentityNow(outside / "away/b.dds"), kOutsideFolderReason},
      {rewritten, asRead, kChangedSinceReadReason},
      {tree_ / "missing.dds", asRead, kNoFileReason},
      {outside / "away/b.dds", IdentityNow(outside / "away/b.dds"), kOutsideFolderReason},
      {tree_ / "real/../rewritten.dds", IdentityNow(rewritten), kOutsideFolderReason},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const TrashResult result = MoveCheckedFileToTrash(Checked(tree_.Path(), c.path, c.read));
    EXPECT_EQ(result.moved, c.reason.empty());
    EXPECT_EQ(result.reason, c.reason);
    EXPECT_EQ(Exists(c.path), !c.reason.empty() && c.reason != kNoFileReason);
  }
  EXPECT_EQ(ReadWholeFile(outside / "away/b.dds"), "abc");
}

// The chosen folder's path comes to name another folder during the run (it
// was renamed away and another put in its place): nothing below it goes.
TEST_F(TrashCanTest, NothingGoesFromAChosenFolderReplacedDuringTheRun) {
  const std::string chosen = tree_.MakeDir("chosen");
  const FileId asChosen = IdentityNow(chosen);
  fs::rename(chosen, tree_ / "chosen.old");
  const std::string path = tree_.WriteFile("chosen/a.dds", "abc");
  const TrashResult result =
      MoveCheckedFileToTrash(TrashRequest{chosen, asChosen, path, IdentityNow(path)});
  EXPECT_FALSE(result.moved);
  EXPECT_EQ(result.reason, kChosenFolderReplacedReason);
  EXPECT_EQ(ReadWholeFile(path), "abc");
}

// A home trash whose way passes through a plain file cannot be made: the
// file stays, with the reason, and no trash is made anywhere else instead.
TEST_F(TrashCanTest, AHomeTrashBehindAPlainFileKeepsTheFileWithTheReason) {
  const std::string plain = tree_.WriteFile("plain", "not a folder");
  struct DataHomeThroughAFile {
    std::string was = std::getenv("XDG_DATA_HOME");
    explicit DataHomeThroughAFile(const std::string& plainFile) {
      setenv("XDG_DATA_HOME", (plainFile + "/share").c_str(), 1);
    }
    ~DataHomeThroughAFile() { setenv("XDG_DATA_HOME", was.c_str(), 1); }
  } dataHome(plain);
  const std::string path = tree_.WriteFile("a.dds", "abc");
  const TrashResult result = Trash(path);
  EXPECT_FALSE(result.moved);
  EXPECT_EQ(result.reason, "the trash " + plain + "/share/Trash cannot be made: Not a directory");
  EXPECT_EQ(ReadWholeFile(path), "abc");
}

// A file system of its own, mounted for the test.
class MountedTrashTest : public ::testing::Test {
 protected:
  // False, with the test skipped, when mounting is not allowed here.
  bool Mount(const std::string& options) {
    if (mount("morvalin-test", mount_.Path().c_str(), "tmpfs", 0, options.c_str()) != 0) {
      return false;
    }
    mounted_ = true;
    return true;
  }
  void TearDown() override {
    if (mounted_) umount2(mount_.Path().c_str(), MNT_DETACH);
  }
  TempDir mount_;
  bool mounted_ = false;
};

#define MOUNT_OR_SKIP(options) \
  if (!Mount(options)) GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno)

TEST_F(MountedTrashTest, AFileOnAnotherFileSystemGoesToThatFileSystemsTrash) {
  MOUNT_OR_SKIP("size=1m,mode=0755");
  const std::string uid = std::to_string(geteuid());
  const struct {
    const char* what;
    std::function<void()> prepare;
    std::string trash;
  } cases[] = {
      {"no shared trash", [] {}, mount_ / (".Trash-" + uid)},
      {"a shared trash without the sticky bit", [&] { fs::create_directory(mount_ / ".Trash"); },
       mount_ / (".Trash-" + uid)},
      {"a shared trash that is a link",
       [&] {
         fs::create_directory(mount_ / "elsewhere");
         chmod((mount_ / "elsewhere").c_str(), 01777);
         fs::create_directory_symlink("elsewhere", mount_ / ".Trash");
       },
       mount_ / (".Trash-" + uid)},
      {"a shared trash with the sticky bit",
       [&] {
         fs::create_directory(mount_ / ".Trash");
         chmod((mount_ / ".Trash").c_str(), 01777);
       },
       mount_ / (".Trash/" + uid)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& entry : fs::directory_iterator(mount_.Path())) fs::remove_all(entry.path());
    c.prepare();
    std::ofstream(mount_ / "a.dds") << "abc";
    const TrashResult result = MoveCheckedFileToTrash(
        Checked(mount_.Path(), mount_ / "a.dds", IdentityNow(mount_ / "a.dds")));
    ASSERT_TRUE(result.moved) << result.reason;
    EXPECT_EQ(EntriesFrom(c.trash, mount_ / "a.dds"), std::vector<std::string>{"a.dds"});
    struct stat info {};
    ASSERT_EQ(stat(c.trash.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u) << "the trash is this user's alone";
  }
}

// A full file system: the info file cannot be written, so the file stays
// where it was, and says why.
TEST_F(MountedTrashTest, OnAFullFileSystemTheFileStaysWithTheReason) {
  const struct {
    const char* options;
    bool fillBlocks;  // else only the inodes are taken: the info file cannot even be made
  } cases[] = {{"size=64k", true}, {"size=1m,nr_inodes=8", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    MOUNT_OR_SKIP(c.options);
    const std::string path = mount_ / "a.dds";
    std::ofstream(path) << "abc";
    const FileIdentity read = IdentityNow(path);
    // The trash's folders first, then everything else taken.
    fs::create_directories(mount_ / (".Trash-" + std::to_string(geteuid()) + "/files"));
    fs::create_directories(mount_ / (".Trash-" + std::to_string(geteuid()) + "/info"));
    if (c.fillBlocks) {
      std::ofstream filler(mount_ / "filler", std::ios::binary);
      const std::string block(4096, 'x');
      while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
      }
    }
    for (int i = 0; std::ofstream(mount_ / ("f" + std::to_string(i))).good() && i < 100; ++i) {
    }
    const TrashResult result = MoveCheckedFileToTrash(Checked(mount_.Path(), path, read));
    EXPECT_FALSE(result.moved);
    EXPECT_EQ(result.reason, "its restore information cannot be written: No space left on device");
    EXPECT_EQ(ReadWholeFile(path), "abc");
    umount2(mount_.Path().c_str(), MNT_DETACH);
    mounted_ = false;
  }
}

TEST(TrashInfo, PathsAreEncodedSoThatEveryByteReadsBack) {
  EXPECT_EQ(PercentEncodePath("/a/B-0._~/x.dds"), "/a/B-0._~/x.dds");
  EXPECT_EQ(PercentEncodePath("/a b/%\n\xff"), "/a%20b/%25%0A%FF");
  const std::string text = TrashInfoText("/t/a b.dds", 0);
  EXPECT_EQ(text.rfind("[Trash Info]\nPath=/t/a%20b.dds\nDeletionDate=", 0), 0u) << text;
  EXPECT_EQ(text.size(), std::string("[Trash Info]\nPath=/t/a%20b.dds\nDeletionDate=").size() + 20);
}

TEST(TrashInfo, NamesInTheTrashKeepTheirExtensionAndFitTheSystem) {
  EXPECT_EQ(TrashNameCandidate("a.dds", 0), "a.dds");
  EXPECT_EQ(TrashNameCandidate("a.dds", 1), "a.2.dds");
  EXPECT_EQ(TrashNameCandidate(".hidden", 1), ".hidden.2");
  EXPECT_NE(TrashNameCandidate("a.dds", 20), TrashNameCandidate("a.dds", 21));
  const std::string longest(255, 'x');
  for (const int attempt : {0, 1, 30}) {
    const std::string name = TrashNameCandidate(longest + ".dds", attempt);
    EXPECT_LE(name.size() + 10, 255u);
    EXPECT_EQ(name.substr(name.size() - 4), ".dds");
  }
}

}  // namespace
}  // namespace morvalin::posix
