// The texture search over one small fixture tree, plus the cases that need a
// tree of their own (a folder that cannot be listed).
#include "scan/find_files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "scan/get_file_hash.h"
#include "support/temp_dir.h"

namespace morvalin {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

std::vector<std::string> Found(const std::string& folder, const std::string& mask = "*.dds") {
  TStringList list;
  FindFiles(list, folder, mask);
  return list.Lines();
}

// root/
//   A.DDS  b.Dds  c.dds.bak  .h.dds  readme.txt  bad<FF>.dds (not UTF-8)
//   fifo.dds (FIFO)  fifo-link.dds -> fifo.dds
//   file-link.dds -> A.DDS  dangling.dds -> gone.dds
//   .cache/in-cache.dds  .svn/in-svn.dds
//   x.dds/inner.dds
//   F/ f1.dds f2.dds  L -> F (itself)  S1/s1.dds  S2/s2.dds  S2/up -> F
//   F-link -> F
class FindFilesTree : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"A.DDS", "b.Dds", "c.dds.bak", ".h.dds", "readme.txt", "bad\xFF.dds",
                             ".cache/in-cache.dds", ".svn/in-svn.dds", "x.dds/inner.dds", "F/f1.dds",
                             "F/f2.dds", "F/S1/s1.dds", "F/S2/s2.dds"}) {
      dir_.WriteFile(name, name);
    }
    ASSERT_EQ(mkfifo((dir_ / "fifo.dds").c_str(), 0644), 0);
    fs::create_symlink("fifo.dds", dir_ / "fifo-link.dds");
    fs::create_symlink("A.DDS", dir_ / "file-link.dds");
    fs::create_symlink("gone.dds", dir_ / "dangling.dds");
    fs::create_directory_symlink(".", dir_ / "F/L");
    fs::create_directory_symlink(dir_ / "F", dir_ / "F/S2/up");
    fs::create_directory_symlink("F", dir_ / "F-link");
  }

  const std::string& Root() const { return dir_.Path(); }

  TempDir dir_;
};

TEST_F(FindFilesTree, WhatIsListed) {
  const std::vector<std::string> found = Found(Root());
  struct Case {
    const char* path;
    bool listed;
    const char* why;
  };
  const Case cases[] = {
      {"A.DDS", true, "mask ignores letter case"},
      {"b.Dds", true, "mask ignores letter case"},
      {"c.dds.bak", false, "does not end in .dds"},
      {"readme.txt", false, "does not match"},
      {".h.dds", true, "dot files are listed"},
      {"bad\xFF.dds", true, "name that is not UTF-8, bytes intact"},
      {".cache/in-cache.dds", false, "dot folders are passed over"},
      {".svn/in-svn.dds", false, "dot folders are passed over"},
      {"x.dds", false, "a folder is not a file"},
      {"x.dds/inner.dds", true, "a folder named like a texture is searched"},
      {"fifo.dds", false, "a FIFO is not a file"},
      {"fifo-link.dds", false, "nor a link to one"},
      {"file-link.dds", true, "link to a file"},
      {"dangling.dds", true, "link whose target is missing"},
      {"F/f1.dds", true, "subfolder"},
      {"F/f2.dds", true, "subfolder"},
      {"F/S1/s1.dds", true, "deeper subfolder"},
      {"F/S2/s2.dds", true, "deeper subfolder"},
      {"F-link/f1.dds", true, "link to a folder is searched like one"},
      {"F-link/f2.dds", true, "link to a folder is searched like one"},
      {"F-link/S1/s1.dds", true, "link to a folder is searched like one"},
      {"F-link/S2/s2.dds", true, "link to a folder is searched like one"},
      {"F/L/f1.dds", false, "link back to its own folder is not followed"},
      {"F/S2/up/f1.dds", false, "link back to an ancestor is not followed"},
      {"F-link/L/f1.dds", false, "nor below a linked folder"},
  };
  size_t listed = 0;
  for (const Case& c : cases) {
    const std::string path = Root() + "/" + c.path;
    const auto count = std::count(found.begin(), found.end(), path);
    EXPECT_EQ(count, c.listed ? 1 : 0) << c.path << ": " << c.why;
    listed += c.listed ? 1 : 0;
  }
  EXPECT_EQ(found.size(), listed) << "nothing beyond the rows above: " << ::testing::PrintToString(found);
  // The path found opens the file it names (digest: md5sum of its content).
  EXPECT_EQ(GetFileHash(Root() + "/bad\xFF.dds"), "352c986880dfb160e420e49a29399ffe");
}

// The order of entries within a folder, as the system lists them.
std::vector<std::string> ListingOrder(const std::string& folder, bool folders) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    if (!entry.is_symlink() && entry.is_directory() == folders) {
      names.push_back(entry.path().filename().string());
    }
  }
  return names;
}

TEST_F(FindFilesTree, PreOrderAfterWhatTheListHeld) {
  const std::string f = Root() + "/F";
  std::vector<std::string> expected = {"held before"};
  for (const std::string& name : ListingOrder(f, false)) expected.push_back(f + "/" + name);
  for (const std::string& sub : ListingOrder(f, true)) {
    expected.push_back(f + "/" + sub + "/" + (sub == "S1" ? "s1.dds" : "s2.dds"));
  }
  ASSERT_EQ(expected.size(), 5u);

  TStringList list;
  list.Add("held before");
  FindFiles(list, f, "*.dds");
  EXPECT_EQ(list.Lines(), expected);

  // A trailing separator is not doubled.
  TStringList again;
  again.Add("held before");
  FindFiles(again, f + "/", "*.dds");
  EXPECT_EQ(again.Lines(), expected);
}

TEST_F(FindFilesTree, NoMatchLeavesTheListAlone) {
  TStringList list;
  list.Add("held before");
  FindFiles(list, Root(), "*.tga");
  EXPECT_EQ(list.Lines(), std::vector<std::string>{"held before"});
}

TEST(FindFiles, FolderWithoutReadPermissionIsPassedOverSilently) {
  TempDir dir;
  dir.WriteFile("open/a.dds", "a");
  dir.WriteFile("locked/b.dds", "b");
  dir.WriteFile("locked/sub/c.dds", "c");
  fs::permissions(dir / "locked", fs::perms::none);
  std::error_code ec;
  fs::directory_iterator probe(dir / "locked", ec);
  if (!ec) {
    fs::permissions(dir / "locked", fs::perms::owner_all);
    GTEST_SKIP() << "permissions do not stop this user (root); see FolderBeyondThePathLimit";
  }
  EXPECT_EQ(Found(dir.Path()), std::vector<std::string>{dir / "open/a.dds"});
  fs::permissions(dir / "locked", fs::perms::owner_all);
}

// With only a few descriptors left, a search that kept one listing open per
// level would fail deep down and lose the deepest file in silence.
TEST(FindFiles, OneListingOpenAtAnyDepth) {
  TempDir dir;
  std::string deep = "t";
  for (int level = 0; level < 40; ++level) deep += "/d";
  const std::string deepest = dir.WriteFile(deep + "/deep.dds", "x");

  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  const int lowestFree = dup(0);
  ASSERT_GE(lowestFree, 0);
  close(lowestFree);
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(lowestFree + 3);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
  TStringList list;
  FindFiles(list, dir / "t", "*.dds");
  setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_EQ(list.Lines(), std::vector<std::string>{deepest});
}

// A chain of folders whose path grows past what the system accepts in one
// path (PATH_MAX), made and removed through relative opens. Such a folder
// cannot be listed, not even by root.
class DeepChain {
 public:
  DeepChain(const std::string& base, int depth) : base_(base), depth_(depth) {
    int fd = open(base.c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC);
    for (int level = 0; level < depth_ && fd >= 0; ++level) {
      mkdirat(fd, kName.c_str(), 0755);
      const int next = openat(fd, kName.c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC);
      close(fd);
      fd = next;
    }
    if (fd >= 0) {
      const int file = openat(fd, "deep.dds", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      built_ = file >= 0;
      if (file >= 0) close(file);
      close(fd);
    }
  }
  bool Built() const { return built_; }
  ~DeepChain() { Remove(open(base_.c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC), 0); }

  static std::string PathBelow(const std::string& base, int levels) {
    std::string path = base;
    for (int level = 0; level < levels; ++level) path += "/" + kName;
    return path;
  }

  static inline const std::string kName = std::string(200, 'd');

 private:
  void Remove(int fd, int level) {
    if (fd < 0) return;
    if (level == depth_) {
      unlinkat(fd, "deep.dds", 0);
    } else {
      Remove(openat(fd, kName.c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC), level + 1);
      unlinkat(fd, kName.c_str(), AT_REMOVEDIR);
    }
    close(fd);
  }

  std::string base_;
  int depth_;
  bool built_ = false;
};

TEST(FindFiles, FolderBeyondThePathLimitIsPassedOverSilently) {
  TempDir dir;
  dir.WriteFile("tree/a.dds", "a");
  dir.WriteFile("tree/z/after.dds", "z");
  const int depth = 4096 / 201 + 2;
  DeepChain chain(dir / "tree", depth);
  ASSERT_TRUE(chain.Built());
  // Files on the way down, while the path still fits, are found.
  const std::string shallow = DeepChain::PathBelow(dir / "tree", 2) + "/shallow.dds";
  std::ofstream(shallow) << "s";
  ASSERT_TRUE(fs::exists(shallow));

  const std::vector<std::string> found = Found(dir / "tree");
  EXPECT_EQ(std::count(found.begin(), found.end(), dir / "tree/a.dds"), 1);
  EXPECT_EQ(std::count(found.begin(), found.end(), dir / "tree/z/after.dds"), 1);
  EXPECT_EQ(std::count(found.begin(), found.end(), shallow), 1);
  EXPECT_EQ(found.size(), 3u) << "deep.dds lies beyond the limit";
  fs::remove(shallow);
}

}  // namespace
}  // namespace morvalin
