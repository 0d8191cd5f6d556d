#include "platform/file_stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/errors.h"
#include "platform/folder_files.h"
#include "platform/real_location.h"
#include "platform/thread_files.h"
#include "support/as_nobody.h"
#include "support/temp_dir.h"

namespace morvalin {
namespace {

namespace fs = std::filesystem;
using testing::kNobody;
using testing::OpenToOthers;
using testing::ReadWholeFile;
using testing::RunAsNobody;
using testing::TempDir;

size_t EntriesIn(const std::string& folder) {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++count;
  return count;
}

FileIdentity IdentityNow(const std::string& path) {
  std::string error;
  const std::optional<FileIdentity> identity = IdentifyPath(path, error);
  EXPECT_TRUE(identity) << error;
  return identity.value_or(FileIdentity{});
}

void Replace(const std::string& path, const std::string& content) {
  TAtomicFileWriter writer(path);
  writer.Write(content.data(), content.size());
  writer.Commit();
}

TEST(FileStream, ReadsSeeksAndReportsSize) {
  TempDir dir;
  const std::string path = dir.WriteFile("a.bin", "0123456789abcdef");
  TFileStream stream(path);
  EXPECT_EQ(stream.Size(), 16);
  char buffer[32] = {};
  stream.SetPosition(10);
  EXPECT_EQ(stream.Read(buffer, sizeof buffer), 6u);
  EXPECT_EQ(std::string(buffer, 6), "abcdef");
  EXPECT_EQ(stream.Position(), 16);
  EXPECT_EQ(stream.Read(buffer, sizeof buffer), 0u);
}

// A file just written is in memory: its bytes come without moving the
// position the reads go on from.
TEST(FileStream, ReadsWhatIsInMemoryWithoutMovingOn) {
  TempDir dir;
  const std::string path = dir.WriteFile("a.bin", "0123456789abcdef");
  TFileStream stream(path);
  char buffer[32] = {};
  EXPECT_EQ(stream.ReadInMemoryAt(10, buffer, sizeof buffer), 6u);
  EXPECT_EQ(std::string(buffer, 6), "abcdef");
  EXPECT_EQ(stream.ReadInMemoryAt(16, buffer, sizeof buffer), 0u) << "nothing past the end";
  EXPECT_EQ(stream.Position(), 0);
  EXPECT_EQ(stream.Read(buffer, 4), 4u);
  EXPECT_EQ(std::string(buffer, 4), "0123");
}

// Rewritten in place while it was read, with its size and modification
// time as before (cp -p, rsync --inplace -t): the read still counts as
// changed, by the status-change time that no program can put back.
TEST(FileStream, ARewriteWithTheModificationTimePutBackCountsAsChanged) {
  TempDir dir;
  const std::string path = dir.WriteFile("a.dds", "abcdef");
  TFileStream stream(path);
  const fs::file_time_type modified = fs::last_write_time(path);
  std::ofstream(path, std::ios::in | std::ios::out) << "xyz";
  fs::last_write_time(path, modified);
  char buffer[16] = {};
  EXPECT_EQ(stream.Read(buffer, sizeof buffer), 6u);
  EXPECT_EQ(stream.Identity().modifiedNs, IdentityNow(path).modifiedNs) << "mtime put back";
  EXPECT_TRUE(stream.ChangedWhileRead());
}

TEST(FileStream, OpenErrorsNameTheFullPath) {
  TempDir dir;
  const std::string missing = dir / "sub/../missing.dds";
  try {
    TFileStream stream(missing);
    FAIL() << "opened a missing file";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Cannot open file \"" + (dir / "missing.dds") + "\". No such file or directory");
  }
  // A folder and a FIFO are no files; the FIFO must not block the open.
  dir.MakeDir("folder.dds");
  EXPECT_THROW(TFileStream(dir / "folder.dds"), EFOpenError);
  ASSERT_EQ(mkfifo((dir / "pipe.dds").c_str(), 0600), 0);
  EXPECT_THROW(TFileStream(dir / "pipe.dds"), EFOpenError);
}

// What opening a file gave: its identity, size and first bytes, or the
// open's error.
std::string OpenOutcome(const std::function<std::unique_ptr<ReadableFile>()>& open) {
  try {
    const std::unique_ptr<ReadableFile> file = open();
    char buffer[16] = {};
    const size_t got = file->Read(buffer, sizeof buffer);
    const FileIdentity& id = file->Identity();
    return file->Path() + " " + std::to_string(id.device) + ":" + std::to_string(id.inode) + " " +
           std::to_string(file->Size()) + " " + std::string(buffer, got);
  } catch (const EFOpenError& e) {
    return std::string("error: ") + e.what();
  }
}

// A file opened by its name in its folder is the one its full path opens,
// with the same checks and the same errors, links followed alike; a folder
// that cannot be opened leaves its files opened by their full paths.
TEST(FolderFiles, OpenWhatTheFullPathOpensWithItsErrors) {
  TempDir dir;
  dir.MakeDir("in");
  dir.WriteFile("in/plain.dds", "plain");
  dir.WriteFile("in/empty.dds", "");
  dir.MakeDir("in/folder.dds");
  ASSERT_EQ(mkfifo((dir / "in/pipe.dds").c_str(), 0600), 0);
  dir.WriteFile("outside.dds", "outside");
  fs::create_symlink(dir / "outside.dds", dir / "in/link.dds");
  fs::create_symlink(dir / "gone.dds", dir / "in/dangling.dds");
  fs::create_symlink(dir / "in", dir / "linked");
  dir.MakeDir("locked");
  dir.WriteFile("locked/inside.dds", "inside");
  dir.MakeDir("shut");
  dir.WriteFile("shut/inside.dds", "inside");
  OpenToOthers(dir.Path());
  for (const auto& entry : fs::recursive_directory_iterator(dir.Path())) {
    if (!entry.is_symlink()) chmod(entry.path().c_str(), entry.is_directory() ? 0755 : 0644);
  }
  // To others: passable but not listable, and not passable.
  ASSERT_EQ(chmod((dir / "locked").c_str(), 0711), 0);
  ASSERT_EQ(chmod((dir / "shut").c_str(), 0700), 0);
  const std::string deepFile = dir.WriteFileBeyondPathLimit("deep.dds", "deep");
  const std::string deep = deepFile.substr(0, deepFile.rfind('/'));

  struct Case {
    std::string folder;
    std::string name;
  };
  const Case cases[] = {
      {dir / "in", "plain.dds"},    {dir / "in", "empty.dds"},      {dir / "in", "missing.dds"},
      {dir / "in", "folder.dds"},   {dir / "in", "pipe.dds"},       {dir / "in", "link.dds"},
      {dir / "in", "dangling.dds"}, {dir / "linked", "plain.dds"},  {dir / "locked", "inside.dds"},
      {dir / "shut", "inside.dds"}, {dir / "nowhere", "plain.dds"}, {deep, "deep.dds"},
      {deep, "missing.dds"},
  };
  auto outcomes = [&cases] {
    std::string all;
    for (const Case& c : cases) {
      const std::string path = c.folder + "/" + c.name;
      const std::string byPath = OpenOutcome([&] { return std::make_unique<TFileStream>(path); });
      const std::string byName =
          OpenOutcome([&] { return OpenFolderFiles(c.folder)->Open(c.name, path); });
      if (byName != byPath)
        all += path + ": by name \"" + byName + "\", by path \"" + byPath + "\"\n";
    }
    return all;
  };
  EXPECT_EQ(outcomes(), "");
  // As an ordinary user the folders' rights count too.
  const std::optional<std::string> asNobody = RunAsNobody(outcomes);
  ASSERT_TRUE(asNobody) << "cannot run a child as user 65534 here";
  EXPECT_EQ(*asNobody, "");
  // The cases must reach both answers to mean anything.
  const std::optional<std::string> seen = RunAsNobody([&] {
    auto open = [&](const std::string& folder) {
      return OpenOutcome([&] {
        return OpenFolderFiles(dir / folder)->Open("inside.dds", dir / (folder + "/inside.dds"));
      });
    };
    return open("locked") + "\n" + open("shut");
  });
  ASSERT_TRUE(seen);
  const FileIdentity inside = IdentityNow(dir / "locked/inside.dds");
  EXPECT_EQ(*seen, (dir / "locked/inside.dds ") + std::to_string(inside.device) + ":" +
                       std::to_string(inside.inode) + " 6 inside\nerror: Cannot open file \"" +
                       (dir / "shut/inside.dds") + "\". Permission denied");
  fs::remove_all(deepFile.substr(0, deepFile.find('/', dir.Path().size() + 1)));
}

// A thread with a table of its own still has what was open before, and
// what it opens is its alone: closed with the thread, never seen by others.
TEST(OwnFileTable, WhatAThreadOpensIsItsAlone) {
  TempDir dir;
  const std::string before = dir.WriteFile("before.dds", "b");
  const std::string after = dir.WriteFile("after.dds", "a");
  const int shared = open(before.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(shared, 0);
  int own = -1;
  bool sharedStillOpen = false;
  std::thread([&] {
    UseOwnFileTable();
    sharedStillOpen = fcntl(shared, F_GETFD) != -1;
    own = open(after.c_str(), O_RDONLY | O_CLOEXEC);
  }).join();
  EXPECT_TRUE(sharedStillOpen);
  ASSERT_GE(own, 0);
  errno = 0;
  EXPECT_EQ(fcntl(own, F_GETFD), -1) << "the thread's file is not in the shared table";
  EXPECT_EQ(errno, EBADF);
  EXPECT_NE(fcntl(shared, F_GETFD), -1);
  close(shared);
}

TEST(AtomicFileWriter, ReplacesWholeFileAndLeavesNoTemporary) {
  TempDir dir;
  const std::string path = dir.WriteFile("HashList.db", std::string(1000, 'x'));
  chmod(path.c_str(), 0640);
  Replace(path, "short\r\n");
  EXPECT_EQ(ReadWholeFile(path), "short\r\n");
  EXPECT_EQ(EntriesIn(dir.Path()), 1u);
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  Replace(dir / "new.txt", "");
  EXPECT_EQ(ReadWholeFile(dir / "new.txt"), "");
}

TEST(AtomicFileWriter, UncommittedWriteKeepsOldFile) {
  TempDir dir;
  const std::string path = dir.WriteFile("HashList.db", "old\r\n");
  {
    TAtomicFileWriter writer(path);
    writer.Write("new", 3);
  }
  EXPECT_EQ(ReadWholeFile(path), "old\r\n");
  EXPECT_EQ(EntriesIn(dir.Path()), 1u);
}

TEST(AtomicFileWriter, CreateFailuresKeepOldFile) {
  TempDir dir;
  const std::string readOnly = dir.WriteFile("ro.txt", "keep");
  chmod(readOnly.c_str(), 0444);
  EXPECT_THROW(TAtomicFileWriter{readOnly}, EFCreateError);
  EXPECT_EQ(ReadWholeFile(readOnly), "keep");

  try {
    TAtomicFileWriter writer(dir / "no/such/folder/HashList.db");
    FAIL() << "created a file in a missing folder";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot create file \"" +
                                         (dir / "no/such/folder/HashList.db") +
                                         "\". No such file or directory");
  }
  // Even root cannot create files here.
  EXPECT_THROW(TAtomicFileWriter{"/proc/HashList.db"}, EFCreateError);
}

// What replacing `path` with "new" gives: "" when it was replaced, else the
// message of the refusal, which the check beforehand must give as well.
std::string ReplaceOutcome(const std::string& path) {
  std::string checked;
  try {
    CheckCanReplace(path);
  } catch (const EFCreateError& e) {
    checked = e.what();
  }
  try {
    Replace(path, "new");
  } catch (const EFCreateError& e) {
    if (checked != e.what())
      return "the check said \"" + checked + "\", the save \"" + e.what() + "\"";
    return e.what();
  }
  return checked.empty() ? "" : "the check refused what the save did: " + checked;
}

std::string FileType(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return "missing";
  if (S_ISLNK(info.st_mode)) return "link";
  if (S_ISREG(info.st_mode)) return "file";
  if (S_ISDIR(info.st_mode)) return "folder";
  if (S_ISFIFO(info.st_mode)) return "fifo";
  if (S_ISCHR(info.st_mode)) return "device";
  if (S_ISSOCK(info.st_mode)) return "socket";
  return "other";
}

// A list file that is a link, or no regular file at all: only a link that
// leads to a regular file is followed, and only that file is replaced.
TEST(AtomicFileWriter, ReplacesOnlyRegularFilesAndLinksToThem) {
  TempDir dir;
  const std::string file = dir.WriteFile("target.txt", "old");
  dir.MakeDir("folder");
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0666), 0);
  const bool haveDevice = mknod((dir / "device").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  const int server = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, (dir / "socket").c_str(), sizeof address.sun_path - 1);
  const bool haveSocket =
      (dir / "socket").size() < sizeof address.sun_path &&
      bind(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  for (const char* target :
       {"target.txt", "folder", "fifo", "device", "socket", "missing", "to-target.txt"}) {
    fs::create_symlink(target, dir / (std::string("to-") + target));
  }

  const std::string notAFile = "Not a regular file";
  struct Case {
    std::string name;
    std::string reason;  // empty: replaced
    bool present;
  };
  const Case cases[] = {
      {"to-target.txt", "", true},
      {"to-to-target.txt", "", true},
      {"folder", "Is a directory", true},
      {"to-folder", "Is a directory", true},
      {"fifo", notAFile, true},
      {"to-fifo", notAFile, true},
      {"device", notAFile, haveDevice},
      {"to-device", notAFile, haveDevice},
      {"socket", notAFile, haveSocket},
      {"to-socket", notAFile, haveSocket},
      {"to-missing", "No such file or directory", true},
  };
  for (const Case& c : cases) {
    if (!c.present) {
      ADD_FAILURE() << c.name
                    << ": could not make the node here (mknod needs root, a socket a short path)";
      continue;
    }
    const std::string path = dir / c.name;
    const std::string before = FileType(path);
    const std::string beforeTarget =
        FileType(dir / c.name.substr(c.name.starts_with("to-") ? 3 : 0));
    const std::string outcome = ReplaceOutcome(path);
    if (c.reason.empty()) {
      EXPECT_EQ(outcome, "") << c.name;
      EXPECT_EQ(ReadWholeFile(file), "new") << c.name << ": the file the link leads to is replaced";
      EXPECT_EQ(FileType(path), "link") << c.name << ": the link itself stays";
      Replace(file, "old");
    } else {
      EXPECT_EQ(outcome, "Cannot create file \"" + path + "\". " + c.reason) << c.name;
      EXPECT_EQ(FileType(path), before) << c.name;
      EXPECT_EQ(FileType(dir / c.name.substr(c.name.starts_with("to-") ? 3 : 0)), beforeTarget)
          << c.name;
    }
  }
  EXPECT_EQ(ReadWholeFile(file), "old");
  close(server);
  size_t temporaries = 0;
  for (const auto& entry : fs::directory_iterator(dir.Path())) {
    temporaries += entry.path().filename().string().find(".tmp-") != std::string::npos ? 1 : 0;
  }
  EXPECT_EQ(temporaries, 0u);
}

// In a folder anyone may write to but only owners may delete from (mode
// 1777, like /tmp), a link is followed only when it belongs to the user or
// to the folder's owner: another user could have planted it there to make
// us overwrite a file of ours.
TEST(AtomicFileWriter, LinksPlantedByOthersInSharedStickyFoldersAreNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "links of other users can only be made by root";
  TempDir dir;
  const std::string shared = dir.MakeDir("shared");
  chmod(shared.c_str(), 01777);
  const std::string open = dir.MakeDir("open");
  chmod(open.c_str(), 0777);
  // The files the links lead to, in a folder where anyone may replace them.
  const std::string targets = dir.MakeDir("targets");
  chmod(targets.c_str(), 0777);
  OpenToOthers(shared);
  constexpr unsigned kOther = kNobody - 1;
  struct Case {
    const char* folder;
    unsigned linkOwner;
    bool asNobody;
    bool followed;
  };
  const Case cases[] = {
      {"shared", kNobody, false, false},  // root, link of another user: refused
      {"shared", 0, false, true},         // root's own link
      {"shared", kOther, true, false},    // nobody, link of a third user
      {"shared", kNobody, true, true},    // nobody's own link
      {"shared", 0, true, true},          // the folder owner's link
      {"open", kNobody, false, true},     // not sticky: the rule does not apply
  };
  int row = 0;
  for (const Case& c : cases) {
    const std::string target =
        dir.WriteFile("targets/target" + std::to_string(row) + ".txt", "secret");
    chmod(target.c_str(), c.asNobody ? 0666 : 0600);
    OpenToOthers(target);
    const std::string link = dir / c.folder + "/HashList" + std::to_string(row++) + ".db";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    ASSERT_EQ(lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);
    std::string outcome;
    if (c.asNobody) {
      const auto result = RunAsNobody([&] { return ReplaceOutcome(link); });
      ASSERT_TRUE(result) << "cannot run a child as user 65534 here";
      outcome = *result;
    } else {
      outcome = ReplaceOutcome(link);
    }
    const std::string where = std::string(c.folder) + ", link owner " +
                              std::to_string(c.linkOwner) +
                              (c.asNobody ? ", as nobody" : ", as root");
    if (c.followed) {
      EXPECT_EQ(outcome, "") << where;
      EXPECT_EQ(ReadWholeFile(target), "new") << where;
    } else {
      EXPECT_EQ(outcome, "Cannot create file \"" + link + "\". Permission denied") << where;
      EXPECT_EQ(ReadWholeFile(target), "secret") << where;
    }
    EXPECT_EQ(FileType(link), "link") << where;
  }
}

// A writer killed part-way leaves its temporary file behind; the next save
// removes it, but not the one a running writer holds, nor files of other
// names.
TEST(AtomicFileWriter, TemporariesOfKilledWritersGoWithTheNextSave) {
  TempDir dir;
  const std::string path = dir.WriteFile("HashList.db", "old\r\n");
  auto temporaries = [&] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.Path())) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with(".HashList.db.tmp-") && name != ".HashList.db.tmp-AbC1234")
        names.push_back(name);
    }
    return names;
  };
  std::vector<std::string> left;
  for (int kill = 0; kill < 3; ++kill) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      TAtomicFileWriter writer(path);
      writer.Write("partial", 7);
      raise(SIGKILL);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    // Each killed writer's leftover went when the next one began.
    const std::vector<std::string> now = temporaries();
    ASSERT_EQ(now.size(), 1u) << "after kill " << kill;
    EXPECT_NE(now, left);
    left = now;
  }
  const std::string other = dir.WriteFile(".DeleteTextures.txt.tmp-AbC123", "another list's");
  const std::string lookalike = dir.WriteFile(".HashList.db.tmp-AbC1234", "not of our pattern");
  EXPECT_EQ(ReadWholeFile(path), "old\r\n");

  {
    TAtomicFileWriter running(path);  // a writer that is still at work
    const auto held = temporaries();
    ASSERT_EQ(held.size(), 1u) << "the leftovers went when the writer began";
    // A second instance saving another list beside it leaves it alone.
    Replace(dir / "Other.db", "x");
    EXPECT_EQ(temporaries(), held);
    running.Write("new\r\n", 5);
    running.Commit();
  }
  EXPECT_EQ(ReadWholeFile(path), "new\r\n");
  EXPECT_TRUE(temporaries().empty());
  EXPECT_EQ(ReadWholeFile(other), "another list's");
  EXPECT_EQ(ReadWholeFile(lookalike), "not of our pattern");
}

// A small file system of our own for the full and read-only cases; needs
// the right to mount (root outside a restricted container).
class SmallFileSystem {
 public:
  SmallFileSystem(const std::string& folder, const char* options) : folder_(folder) {
    mounted_ = mount("tmpfs", folder.c_str(), "tmpfs", 0, options) == 0;
  }
  ~SmallFileSystem() {
    if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
  }
  bool Mounted() const { return mounted_; }
  bool MakeReadOnly() {
    return mount("tmpfs", folder_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }

 private:
  std::string folder_;
  bool mounted_ = false;
};

TEST(AtomicFileWriter, FullAndReadOnlyFileSystemsSayWhichFileAndWhy) {
  TempDir dir;
  const std::string mountPoint = dir.MakeDir("disk");
  SmallFileSystem disk(mountPoint, "size=64k");
  if (!disk.Mounted())
    GTEST_SKIP() << "mounting a small file system needs root: " << std::strerror(errno);
  const std::string path = dir.WriteFile("disk/HashList.db", "old\r\n");

  try {
    TAtomicFileWriter writer(path);
    const std::string big(1 << 20, 'y');
    writer.Write(big.data(), big.size());
    writer.Commit();
    ADD_FAILURE() << "a megabyte fitted into 64 KiB";
  } catch (const EWriteError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Stream write error in file \"" + path + "\". No space left on device");
  }
  EXPECT_EQ(ReadWholeFile(path), "old\r\n");

  ASSERT_TRUE(disk.MakeReadOnly());
  for (const std::string& name : {path, mountPoint + "/DeleteTextures.txt"}) {
    EXPECT_EQ(ReplaceOutcome(name), "Cannot create file \"" + name + "\". Read-only file system");
  }
  EXPECT_EQ(ReadWholeFile(path), "old\r\n");
}

TEST(FileStream, OpensFilesBeyondThePathLimit) {
  TempDir dir;
  const std::string file = dir.WriteFileBeyondPathLimit("deep.dds", "deep");
  const std::string deep = file.substr(0, file.rfind('/'));
  TFileStream stream(deep + "/deep.dds");
  char buffer[8] = {};
  EXPECT_EQ(stream.Read(buffer, sizeof buffer), 4u);
  EXPECT_EQ(std::string(buffer, 4), "deep");
  try {
    TFileStream missing(deep + "/missing.dds");
    ADD_FAILURE() << "opened a missing file";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Cannot open file \"" + deep + "/missing.dds\". No such file or directory");
  }
  // Removed through relative calls from the first folder below the test's,
  // as its path is too long for one.
  fs::remove_all(file.substr(0, file.find('/', dir.Path().size() + 1)));
}

TEST(FileLocks, ReaderAndWriterExcludeEachOther) {
  TempDir dir;
  const std::string path = dir.WriteFile("HashList.db", "a\r\n");
  {
    TFileStream reader(path);
    TFileStream secondReader(path);  // readers share
    EXPECT_THROW(TAtomicFileWriter{path}, EFCreateError);
  }
  TAtomicFileWriter writer(path);
  EXPECT_THROW(TFileStream{path}, EFOpenError);
}

}  // namespace
}  // namespace morvalin
