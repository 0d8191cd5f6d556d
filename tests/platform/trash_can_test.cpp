// Our own trash: only the file that was checked goes, from the folder that
// was checked, and only once its restore information is complete and on
// disk.
#include "platform/posix/trash_can.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/posix/folder_descriptor.h"
#include "platform/posix/trash_info.h"
#include "platform/posix/trash_mounts.h"
#include "platform/real_location.h"
#include "support/as_nobody.h"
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

// The Path= value of the info file `name` in `trash`, as written.
std::string InfoPath(const std::string& trash, const std::string& name) {
  const std::string text = ReadWholeFile(trash + "/info/" + name + ".trashinfo");
  const size_t from = text.find("\nPath=");
  if (from == std::string::npos) return "(no Path= in \"" + text + "\")";
  return text.substr(from + 6, text.find('\n', from + 6) - from - 6);
}

// The real calls, with one of them replaced.
class FaultyCalls final : public TrashCalls {
 public:
  std::function<ssize_t(int, const void*, size_t)> write;
  std::function<int(int)> fsync;
  std::function<void()> beforeRename;  // the moment between the checks and the move
  std::function<int()> rename;
  std::function<int(std::string&)> mountTable;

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
  int MountTable(std::string& text) override {
    return mountTable ? mountTable(text) : TrashCalls::MountTable(text);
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
  const struct {
    int error;
    std::string reason;
  } cases[] = {
      // Another subvolume of the same file system: moving means copying.
      {EXDEV,
       "the trash " + TrashFolder() + " cannot take it without copying: Invalid cross-device link"},
      {EPERM, "the trash cannot take it: Operation not permitted"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    const std::string path = tree_.WriteFile("a.dds", "abc");
    const size_t infos = InfoCount(TrashFolder());
    FaultyCalls calls;
    calls.rename = [&] {
      errno = c.error;
      return -1;
    };
    const TrashResult result = Trash(path, calls);
    EXPECT_FALSE(result.moved);
    EXPECT_EQ(result.reason, c.reason);
    EXPECT_EQ(ReadWholeFile(path), "abc");
    EXPECT_EQ(InfoCount(TrashFolder()), infos);
  }
}

// A crash between the info write and the move leaves an info file without
// its file. The next move of that name takes a name of its own and leaves
// that info alone: another program's move may be half-way there.
TEST_F(TrashCanTest, AnInfoLeftWithoutItsFileByACrashTakesNothingFromTheNextMove) {
  const std::string path = tree_.WriteFile("crash/left.dds", "abc");
  const FileIdentity read = IdentityNow(path);
  const std::string trash = TrashFolder();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    FaultyCalls calls;
    calls.beforeRename = [] { _exit(0); };  // dies with the info on disk
    MoveCheckedFileToTrash(Checked(tree_.Path(), path, read), calls);
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the crash did not come";
  ASSERT_EQ(InfoPath(trash, "left.dds"), PercentEncodePath(path)) << "the crash left its info";
  ASSERT_FALSE(Exists(trash + "/files/left.dds"));
  EXPECT_EQ(ReadWholeFile(path), "abc");

  const TrashResult result = Trash(path);
  ASSERT_TRUE(result.moved) << result.reason;
  EXPECT_FALSE(Exists(path));
  EXPECT_EQ(ReadWholeFile(trash + "/files/left.2.dds"), "abc");
  EXPECT_EQ(InfoPath(trash, "left.2.dds"), PercentEncodePath(path));
  EXPECT_FALSE(Exists(trash + "/files/left.dds")) << "nothing went under the orphan's name";
  EXPECT_EQ(InfoPath(trash, "left.dds"), PercentEncodePath(path)) << "the orphan stays as it was";
  fs::remove(trash + "/info/left.dds.trashinfo");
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

// A home trash that another user owns or may write in: whoever may write
// there can delete what it holds for good, so it is not used.
TEST_F(TrashCanTest, AHomeTrashOthersMayWriteInKeepsTheFile) {
  const std::string trash = TrashFolder();
  const struct {
    std::string folder;
    std::function<void(const std::string&)> spoil;
    std::string reason;
  } cases[] = {
      {trash, [](const std::string& f) { chmod(f.c_str(), 0777); },
       "the trash " + trash + " is not used: other users may write in it"},
      {trash + "/files", [](const std::string& f) { chmod(f.c_str(), 0730); },
       "the trash " + trash + "/files is not used: other users may write in it"},
      {trash + "/info", [](const std::string& f) { ASSERT_EQ(chown(f.c_str(), 65534, 65534), 0); },
       "the trash " + trash + "/info is not used: it belongs to another user"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    const std::string path = tree_.WriteFile("home/a.dds", "abc");
    ASSERT_TRUE(Trash(tree_.WriteFile("first.dds", "abc")).moved) << "the trash is made";
    struct stat was {};
    ASSERT_EQ(stat(c.folder.c_str(), &was), 0);
    const size_t infos = InfoCount(trash);
    c.spoil(c.folder);
    const TrashResult result = Trash(path);
    chmod(c.folder.c_str(), was.st_mode & 07777);
    ASSERT_EQ(chown(c.folder.c_str(), was.st_uid, was.st_gid), 0);
    EXPECT_FALSE(result.moved);
    EXPECT_EQ(result.reason, c.reason);
    EXPECT_EQ(ReadWholeFile(path), "abc");
    EXPECT_EQ(InfoCount(trash), infos);
  }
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
  const std::string shared = mount_ / ".Trash";
  const struct {
    const char* what;
    std::function<void()> prepare;
    std::string trash;
    std::string note;  // a shared trash passed over is told
  } cases[] = {
      {"no shared trash", [] {}, mount_ / (".Trash-" + uid), ""},
      {"a shared trash without the sticky bit", [&] { fs::create_directory(shared); },
       mount_ / (".Trash-" + uid),
       "the shared trash " + shared + " was passed over: it lacks the sticky bit"},
      {"a shared trash that is a link",
       [&] {
         fs::create_directory(mount_ / "elsewhere");
         chmod((mount_ / "elsewhere").c_str(), 01777);
         fs::create_directory_symlink("elsewhere", shared);
       },
       mount_ / (".Trash-" + uid), "the shared trash " + shared + " was passed over: it is a link"},
      {"a shared trash that is a file", [&] { std::ofstream(shared) << "x"; },
       mount_ / (".Trash-" + uid),
       "the shared trash " + shared + " was passed over: it is not a folder"},
      {"a shared trash with the sticky bit",
       [&] {
         fs::create_directory(shared);
         chmod(shared.c_str(), 01777);
       },
       shared + "/" + uid, ""},
      {"a shared trash whose folder of this user's others may write in",
       [&] {
         fs::create_directory(shared);
         chmod(shared.c_str(), 01777);
         fs::create_directory(shared + "/" + uid);
         chmod((shared + "/" + uid).c_str(), 0777);
       },
       mount_ / (".Trash-" + uid),
       "the trash " + shared + "/" + uid + " is not used: other users may write in it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& entry : fs::directory_iterator(mount_.Path())) fs::remove_all(entry.path());
    c.prepare();
    fs::create_directory(mount_ / "sub dir");
    const std::string path = mount_ / "sub dir/a.dds";
    std::ofstream(path) << "abc";
    const TrashResult result =
        MoveCheckedFileToTrash(Checked(mount_.Path(), path, IdentityNow(path)));
    ASSERT_TRUE(result.moved) << result.reason;
    EXPECT_EQ(result.note, c.note);
    // Relative to the mount point, so that it restores wherever the disk
    // is mounted next.
    EXPECT_EQ(InfoPath(c.trash, "a.dds"), "sub%20dir/a.dds");
    EXPECT_EQ(EntriesFrom(c.trash, "sub dir/a.dds"), std::vector<std::string>{"a.dds"});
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

// The mount's own trash $topdir/.Trash-$uid (or its files or info folder)
// that another user owns or may write in: the file stays, with the reason.
TEST_F(MountedTrashTest, ATrashOthersMayWriteInIsNeverUsed) {
  MOUNT_OR_SKIP("size=1m,mode=1777");
  const std::string trash = mount_ / (".Trash-" + std::to_string(geteuid()));
  const auto make = [&](mode_t mode, uid_t owner, const std::string& folder) {
    fs::create_directories(folder);
    ASSERT_EQ(chmod(folder.c_str(), mode), 0);
    ASSERT_EQ(chown(folder.c_str(), owner, static_cast<gid_t>(-1)), 0);
  };
  const struct {
    const char* what;
    std::function<void()> prepare;
    std::string reason;
  } cases[] = {
      {"the trash writable by all", [&] { make(0777, geteuid(), trash); },
       "the trash " + trash + " is not used: other users may write in it"},
      {"the trash writable by its group", [&] { make(0770, geteuid(), trash); },
       "the trash " + trash + " is not used: other users may write in it"},
      {"the trash of another user", [&] { make(0700, 65534, trash); },
       "the trash " + trash + " is not used: it belongs to another user"},
      {"its files folder another user's",
       [&] {
         make(0700, geteuid(), trash);
         make(0700, 65534, trash + "/files");
       },
       "the trash " + trash + "/files is not used: it belongs to another user"},
      {"its info folder writable by all",
       [&] {
         make(0700, geteuid(), trash);
         make(01777, geteuid(), trash + "/info");
       },
       "the trash " + trash + "/info is not used: other users may write in it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(trash);
    c.prepare();
    const std::string path = mount_ / "a.dds";
    std::ofstream(path) << "abc";
    const TrashResult result =
        MoveCheckedFileToTrash(Checked(mount_.Path(), path, IdentityNow(path)));
    EXPECT_FALSE(result.moved);
    EXPECT_EQ(result.reason, c.reason);
    EXPECT_EQ(ReadWholeFile(path), "abc");
    EXPECT_EQ(InfoCount(trash), 0u);
  }
}

// An ordinary user on a disk where everyone may write (a shared stick): a
// .Trash-$uid that another user made first, or whose files folder is
// another user's and open to all, is refused; the user's own is used.
TEST_F(MountedTrashTest, AsAnOrdinaryUserATrashPlantedByAnotherIsRefused) {
  MOUNT_OR_SKIP("size=1m,mode=1777");
  testing::OpenToOthers(mount_.Path());
  const std::string trash = mount_ / ".Trash-65534";
  const struct {
    const char* what;
    std::function<void()> prepare;
    std::string reason;  // empty: it goes
  } cases[] = {
      {"made by another user, open to all",
       [&] {
         fs::create_directory(trash);
         chmod(trash.c_str(), 0777);
       },
       "the trash " + trash + " is not used: it belongs to another user"},
      {"its files folder another user's, open to all",
       [&] {
         fs::create_directories(trash + "/files");
         chmod((trash + "/files").c_str(), 0777);
         ASSERT_EQ(chown(trash.c_str(), 65534, 65534), 0);
       },
       "the trash " + trash + "/files is not used: it belongs to another user"},
      {"the user's own", [] {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(trash);
    c.prepare();
    const std::optional<std::string> answer = testing::RunAsNobody([&] {
      std::ofstream(mount_ / "a.dds") << "abc";
      const std::string path = mount_ / "a.dds";
      const TrashResult result =
          MoveCheckedFileToTrash(Checked(mount_.Path(), path, IdentityNow(path)));
      return std::string(result.moved ? "moved" : "stayed: " + result.reason);
    });
    if (!answer) GTEST_SKIP() << "cannot run as user 65534 here";
    EXPECT_EQ(*answer, c.reason.empty() ? "moved" : "stayed: " + c.reason);
    EXPECT_EQ(Exists(mount_ / "a.dds"), !c.reason.empty());
    fs::remove(mount_ / "a.dds");
  }
  EXPECT_EQ(InfoPath(trash, "a.dds"), "a.dds");
}

// $topdir is the folder the mount table names, and only once it proves to be
// that mount's root: a table that names a folder inside the mount (as where
// a Btrfs subvolume's device number begins) or no folder at all keeps the
// file where it is.
TEST_F(MountedTrashTest, TheTopIsTheMountPointTheMountTableNames) {
  MOUNT_OR_SKIP("size=1m");
  MountKey key;
  FolderDescriptor held(open(mount_.Path().c_str(), O_PATH | O_DIRECTORY));
  ASSERT_TRUE(MountOf(held.Get(), key) && key.hasMountId) << "no mount ids here";
  const std::string inside = mount_ / "inside";
  fs::create_directories(inside + "/deeper");
  const std::string line = std::to_string(key.mountId) + " 1 0:99 / ";
  const struct {
    const char* what;
    std::function<int(std::string&)> table;
    std::string reason;  // empty: it goes to the trash at the real mount point
  } cases[] = {
      {"the real table", nullptr, ""},
      {"the mount missing",
       [](std::string& text) {
         text = "1 0 0:1 / / rw - ext4 /dev/root rw\n";
         return 0;
       },
       "its file system is missing from the mount table"},
      {"a folder inside the mount named",
       [&](std::string& text) {
         text = line + inside + " rw - tmpfs x rw\n";
         return 0;
       },
       "its file system's mount point " + inside + " leads elsewhere"},
      {"the table unreadable", [](std::string&) { return EACCES; },
       "the mount table cannot be read: Permission denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = inside + "/deeper/a.dds";
    std::ofstream(path) << "abc";
    FaultyCalls calls;
    calls.mountTable = c.table;
    const TrashResult result =
        MoveCheckedFileToTrash(Checked(mount_.Path(), path, IdentityNow(path)), calls);
    EXPECT_EQ(result.reason, c.reason);
    EXPECT_EQ(Exists(path), !c.reason.empty());
    EXPECT_FALSE(Exists(inside + "/.Trash-" + std::to_string(geteuid())));
    fs::remove(path);
  }
  EXPECT_EQ(InfoPath(mount_ / (".Trash-" + std::to_string(geteuid())), "a.dds"),
            "inside/deeper/a.dds");
}

// What a shell command printed on its standard output.
std::string OutputOf(const std::string& command) {
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, got);
    pclose(pipe);
  }
  return output;
}

// Another reader of the trash (trash-cli) lists what went to either kind of
// trash on a mount at its exact path, and restores it there.
TEST_F(MountedTrashTest, ASecondReaderRestoresBothKindsToTheExactPath) {
  if (std::system("command -v trash-list >/dev/null && command -v trash-restore >/dev/null") != 0) {
    GTEST_SKIP() << "trash-cli is not installed";
  }
  MOUNT_OR_SKIP("size=1m,mode=0755");
  for (const bool shared : {false, true}) {
    SCOPED_TRACE(shared ? "$topdir/.Trash/$uid" : "$topdir/.Trash-$uid");
    for (const auto& entry : fs::directory_iterator(mount_.Path())) fs::remove_all(entry.path());
    if (shared) {
      fs::create_directory(mount_ / ".Trash");
      chmod((mount_ / ".Trash").c_str(), 01777);
    }
    const std::string folder = mount_ / "sub dir";
    const std::string path = folder + "/a b%.dds";
    fs::create_directory(folder);
    std::ofstream(path) << "abc";
    const TrashResult result =
        MoveCheckedFileToTrash(Checked(mount_.Path(), path, IdentityNow(path)));
    ASSERT_TRUE(result.moved) << result.reason;
    const std::string listed = OutputOf("trash-list 2>&1");
    EXPECT_NE(listed.find(" " + path + "\n"), std::string::npos) << listed;
    OutputOf("cd '" + folder + "' && echo 0 | trash-restore '" + path + "' 2>&1");
    EXPECT_EQ(ReadWholeFile(path), "abc") << "restored where it was";
  }
}

// A mount point whose path the table must escape (a space in it).
TEST(MountedTrashPath, AMountPointWithASpaceIsFoundThroughTheTable) {
  TempDir base;
  const std::string point = base.MakeDir("mounted here");
  if (mount("morvalin-test", point.c_str(), "tmpfs", 0, "size=1m") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  }
  const std::string path = point + "/a.dds";
  std::ofstream(path) << "abc";
  const TrashResult result = MoveCheckedFileToTrash(Checked(point, path, IdentityNow(path)));
  const std::string trash = point + "/.Trash-" + std::to_string(geteuid());
  const bool found = Exists(trash + "/files/a.dds");
  const std::string recorded = found ? InfoPath(trash, "a.dds") : "";
  umount2(point.c_str(), MNT_DETACH);
  EXPECT_TRUE(result.moved) << result.reason;
  EXPECT_TRUE(found);
  EXPECT_EQ(recorded, "a.dds");
}

// A real Btrfs image with a subvolume that is not mounted of its own: its
// device number differs from the mount's, but $topdir is the mount point, the
// one place the trash readers look. A file there cannot be renamed into that
// trash (another subvolume), so it stays, with the reason; no trash of the
// subvolume's own is made.
TEST(BtrfsTrash, ASubvolumeGetsNoTrashOfItsOwn) {
  if (std::system("command -v mkfs.btrfs >/dev/null && command -v btrfs >/dev/null") != 0) {
    GTEST_SKIP() << "mkfs.btrfs and btrfs (btrfs-progs) are not installed";
  }
  TempDir base;
  const std::string image = base / "btrfs.img";
  const std::string point = base.MakeDir("mounted");
  std::ofstream(image).close();
  fs::resize_file(image, 128 << 20);
  if (std::system(("mkfs.btrfs -q -f '" + image + "' >/dev/null 2>&1").c_str()) != 0) {
    GTEST_SKIP() << "mkfs.btrfs failed here";
  }
  if (std::system(("mount -o loop '" + image + "' '" + point + "' 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "loop mounting is refused here";
  }
  struct Unmount {
    std::string point;
    ~Unmount() { umount2(point.c_str(), MNT_DETACH); }
  } unmount{point};
  ASSERT_EQ(std::system(("btrfs -q subvolume create '" + point + "/sub' >/dev/null").c_str()), 0);
  struct stat top {
  }, sub{};
  ASSERT_EQ(stat(point.c_str(), &top), 0);
  ASSERT_EQ(stat((point + "/sub").c_str(), &sub), 0);
  ASSERT_NE(top.st_dev, sub.st_dev) << "a subvolume has a device number of its own";

  const std::string trash = point + "/.Trash-" + std::to_string(geteuid());
  const std::string inSub = point + "/sub/a.dds";
  std::ofstream(inSub) << "abc";
  const TrashResult stayed = MoveCheckedFileToTrash(Checked(point, inSub, IdentityNow(inSub)));
  EXPECT_FALSE(stayed.moved);
  EXPECT_EQ(stayed.reason,
            "the trash " + trash + " cannot take it without copying: Invalid cross-device link");
  EXPECT_EQ(ReadWholeFile(inSub), "abc");
  EXPECT_FALSE(Exists(point + "/sub/.Trash-" + std::to_string(geteuid())));
  EXPECT_EQ(InfoCount(trash), 0u);

  const std::string atTop = point + "/b.dds";
  std::ofstream(atTop) << "abc";
  const TrashResult moved = MoveCheckedFileToTrash(Checked(point, atTop, IdentityNow(atTop)));
  ASSERT_TRUE(moved.moved) << moved.reason;
  EXPECT_EQ(InfoPath(trash, "b.dds"), "b.dds");
  EXPECT_EQ(ReadWholeFile(trash + "/files/b.dds"), "abc");
}

TEST(TrashMounts, TheMountPointIsReadFromItsLineOfTheTable) {
  const std::string table =
      "22 1 0:21 / /proc rw - proc proc rw\n"
      "236 22 0:50 / /mnt/a\\040b\\011c\\134d\\012e rw - tmpfs t rw\n"
      "23 1 8:1 /sub /media/x rw shared:1 - btrfs /dev/sda1 rw,subvol=/sub\n"
      "2 1 8:2 / relative rw - ext4 /dev/sda2 rw";
  EXPECT_EQ(MountPointIn(table, 22), "/proc");
  EXPECT_EQ(MountPointIn(table, 236), "/mnt/a b\tc\\d\ne");
  EXPECT_EQ(MountPointIn(table, 23), "/media/x") << "the mount point, not the root within";
  EXPECT_EQ(MountPointIn(table, 2), std::nullopt) << "a mount point is absolute";
  EXPECT_EQ(MountPointIn(table, 3), std::nullopt) << "23 is not 3";
  EXPECT_EQ(MountPointIn(table, 1), std::nullopt) << "a parent id is no mount id";
  EXPECT_EQ(MountPointIn("", 22), std::nullopt);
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
