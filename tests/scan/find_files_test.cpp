// The texture search over one small fixture tree, plus the cases that need a
// tree of their own (a folder that cannot be listed).
#include "scan/search/find_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/disk_kind.h"
#include "platform/env.h"
#include "scan/digest/get_file_hash.h"
#include "support/as_nobody.h"
#include "support/temp_dir.h"

namespace morvalin {
namespace {

namespace fs = std::filesystem;
using testing::OpenToOthers;
using testing::RunAsNobody;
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
                             ".cache/in-cache.dds", ".svn/in-svn.dds", "x.dds/inner.dds",
                             "F/f1.dds", "F/f2.dds", "F/S1/s1.dds", "F/S2/s2.dds"}) {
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
  // F and the link F-link are one folder, searched once: its files are
  // listed under whichever of the two names the listing gave first.
  const std::string under =
      std::count(found.begin(), found.end(), Root() + "/F/f1.dds") == 1 ? "F/" : "F-link/";
  for (const char* file : {"f1.dds", "f2.dds", "S1/s1.dds", "S2/s2.dds"}) {
    for (const char* name : {"F/", "F-link/"}) {
      const std::string path = Root() + "/" + name + file;
      EXPECT_EQ(std::count(found.begin(), found.end(), path), under == name ? 1 : 0) << path;
    }
    ++listed;
  }
  EXPECT_EQ(found.size(), listed) << "nothing beyond the rows above: "
                                  << ::testing::PrintToString(found);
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

// The user's own trash inside the tree (XDG_DATA_HOME pointed there) holds
// what was thrown away: it is never searched, by any name that leads to it.
// A folder called Trash elsewhere is searched like any other.
TEST(FindFiles, TheUsersTrashInsideTheTreeIsNotSearched) {
  TempDir dir;
  dir.WriteFile("own.dds", "own");
  dir.WriteFile("data/Trash/files/thrown.dds", "thrown");
  dir.WriteFile("data/Trash/info/thrown.dds.trashinfo", "[Trash Info]\n");
  dir.WriteFile("other/Trash/kept.dds", "kept");
  fs::create_directory_symlink("data/Trash", dir / "trash-link");
  const char* before = std::getenv("XDG_DATA_HOME");
  const std::string saved = before != nullptr ? before : "";
  setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
  const std::vector<std::string> found = Found(dir.Path());
  if (before != nullptr) {
    setenv("XDG_DATA_HOME", saved.c_str(), 1);
  } else {
    unsetenv("XDG_DATA_HOME");
  }
  const std::vector<std::string> expected = {dir / "other/Trash/kept.dds", dir / "own.dds"};
  std::vector<std::string> sorted = found;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, expected);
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
    GTEST_SKIP()
        << "permissions do not stop this user (root); "
           "FoldersThatCannotBeListedAreCountedWithTheFirstAndItsReason runs as user 65534";
  }
  EXPECT_EQ(Found(dir.Path()), std::vector<std::string>{dir / "open/a.dds"});
  fs::permissions(dir / "locked", fs::perms::owner_all);
}

// Listings as a system with few descriptors left lets them be opened: one
// at a time. A listing is open from a FindFirst that found entries until
// the FindNext that reports its end.
class OneListingAtATime : public EnvWrapper {
 public:
  OneListingAtATime() : EnvWrapper(Env::Default()) {}

  int FindFirst(TDirectorySearch& listing, const std::string& folder, const std::string& mask,
                uint32_t attrMask, TSearchRec& rec) override {
    if (open_ > 0) {
      ++refused;
      return EMFILE;
    }
    const int result = EnvWrapper::FindFirst(listing, folder, mask, attrMask, rec);
    if (result == 0) ++open_;
    return result;
  }
  int FindNext(TDirectorySearch& listing, TSearchRec& rec) override {
    const int result = EnvWrapper::FindNext(listing, rec);
    if (result != 0) --open_;
    return result;
  }

  int refused = 0;

 private:
  int open_ = 0;
};

// A search that kept one listing open per level would fail deep down and
// lose the deepest file where descriptors are few.
TEST(FindFiles, OneListingOpenAtAnyDepth) {
  TempDir dir;
  std::string deep = "t";
  for (int level = 0; level < 40; ++level) deep += "/d";
  const std::string deepest = dir.WriteFile(deep + "/deep.dds", "x");
  dir.WriteFile("t/d/beside.dds", "y");

  OneListingAtATime env;
  TStringList list;
  SearchReport report;
  SearchOptions options;
  options.report = &report;
  options.env = &env;
  FindFiles(list, dir / "t", "*.dds", options);
  EXPECT_EQ(list.Lines(), (std::vector<std::string>{dir / "t/d/beside.dds", deepest}));
  EXPECT_EQ(env.refused, 0);
  EXPECT_EQ(report.foldersPassedOver, 0u);
}

// On a slow share each entry of a listing may take a look-up of its own
// (5 ms and more): a folder of many thousand entries takes minutes, and a
// stop must not wait for its end. The search asks before every step.
TEST(FindFiles, AStopIsHeededBetweenTheEntriesOfOneListing) {
  struct Stopped {};
  class CountingListing : public EnvWrapper {
   public:
    CountingListing() : EnvWrapper(Env::Default()) {}
    int FindNext(TDirectorySearch& listing, TSearchRec& rec) override {
      ++entriesAsked;
      return EnvWrapper::FindNext(listing, rec);
    }
    int entriesAsked = 0;
  };
  TempDir dir;
  for (int i = 0; i < 500; ++i) dir.WriteFile("big/" + std::to_string(i) + ".dds", "x");
  // Steps: the folder's identity, its open, then one per next entry.
  const struct {
    int stopBeforeStep;
    int entriesAsked;
  } cases[] = {{1, 0}, {2, 0}, {3, 1}, {102, 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stopBeforeStep);
    CountingListing env;
    TStringList list;
    SearchOptions options;
    options.env = &env;
    int steps = 0;
    options.beforeEachStep = [&] {
      if (steps++ == c.stopBeforeStep) throw Stopped();
    };
    EXPECT_THROW(FindFiles(list, dir / "big", "*.dds", options), Stopped);
    EXPECT_EQ(env.entriesAsked, c.entriesAsked);
  }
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

TEST(FindFiles, TreeDeeperThanThePathLimitIsFoundWholeAndDigested) {
  TempDir dir;
  dir.WriteFile("tree/a.dds", "a");
  dir.WriteFile("tree/z/after.dds", "z");
  const int depth = 4096 / 201 + 2;
  DeepChain chain(dir / "tree", depth);
  ASSERT_TRUE(chain.Built());
  const std::string shallow = DeepChain::PathBelow(dir / "tree", 2) + "/shallow.dds";
  std::ofstream(shallow) << "s";
  ASSERT_TRUE(fs::exists(shallow));
  const std::string deepest = DeepChain::PathBelow(dir / "tree", depth) + "/deep.dds";
  ASSERT_GT(deepest.size(), size_t{PATH_MAX});

  // By the search alone, and with folders listed ahead on threads.
  class LocalDisk final : public EnvWrapper {
   public:
    LocalDisk() : EnvWrapper(Env::Default()) {}
    DiskKind DiskKindOf(const std::string&) override { return DiskKind::SolidState; }
  } env;
  for (const bool ahead : {false, true}) {
    SCOPED_TRACE(ahead ? "listed ahead" : "by the search");
    TStringList list;
    SearchReport report;
    SearchOptions options;
    options.report = &report;
    options.env = &env;
    options.listAhead = ahead;
    FindFiles(list, dir / "tree", "*.dds", options);
    const std::vector<std::string>& found = list.Lines();
    for (const std::string& path :
         {dir / "tree/a.dds", dir / "tree/z/after.dds", shallow, deepest}) {
      EXPECT_EQ(std::count(found.begin(), found.end(), path), 1) << path.size() << " bytes";
    }
    EXPECT_EQ(found.size(), 4u);
    EXPECT_EQ(report.foldersPassedOver, 0u) << report.firstPassedOver << ": " << report.firstReason;
    EXPECT_EQ(report.foldersListed, static_cast<uint64_t>(depth + 2));
  }
  // The path found opens the file (md5 of an empty file).
  EXPECT_EQ(GetFileHash(deepest), "d41d8cd98f00b204e9800998ecf8427e");
  fs::remove(shallow);
}

// Folders l0 .. l30, each but the last holding two links to the next one
// (a -> ../l1, b -> ../l1, ...) and one texture. Followed link by link, the
// paths would double with each level.
TEST(FindFiles, LinkDiamondsSearchEachFolderOnce) {
  TempDir dir;
  constexpr int kLevels = 30;
  for (int level = 0; level <= kLevels; ++level) {
    const std::string folder = "l" + std::to_string(level);
    dir.WriteFile(folder + "/f.dds", folder);
    if (level == kLevels) continue;
    for (const char* link : {"a", "b"}) {
      fs::create_directory_symlink("../l" + std::to_string(level + 1), dir / (folder + "/" + link));
    }
  }
  for (const std::string& start : {dir.Path(), dir / "l0"}) {
    TStringList list;
    SearchReport report;
    SearchOptions options;
    options.report = &report;
    FindFiles(list, start, "*.dds", options);
    const bool fromTop = start == dir.Path();
    EXPECT_EQ(report.foldersListed, static_cast<uint64_t>(kLevels + 1 + (fromTop ? 1 : 0)))
        << start;
    // Every texture once, under whichever name reached it first.
    std::set<std::string> contents;
    for (const std::string& path : list.Lines()) contents.insert(testing::ReadWholeFile(path));
    EXPECT_EQ(list.Count(), kLevels + 1) << start;
    EXPECT_EQ(contents.size(), static_cast<size_t>(kLevels + 1)) << start;
    EXPECT_EQ(report.foldersPassedOver, 0u);
  }
}

// The real file system, with the listing of one folder failing after it
// delivered a given number of entries, as a failing disk would.
class FailingListing : public EnvWrapper {
 public:
  FailingListing(std::string folder, int entriesBeforeFailure)
      : EnvWrapper(Env::Default()),
        folder_(std::move(folder)),
        entriesBeforeFailure_(entriesBeforeFailure) {}

  int FindFirst(TDirectorySearch& listing, const std::string& folder, const std::string& mask,
                uint32_t attrMask, TSearchRec& rec) override {
    failing_ = folder == folder_;
    delivered_ = 0;
    if (failing_ && entriesBeforeFailure_ == 0) return EIO;
    return Count(EnvWrapper::FindFirst(listing, folder, mask, attrMask, rec));
  }
  int FindNext(TDirectorySearch& listing, TSearchRec& rec) override {
    if (failing_ && delivered_ == entriesBeforeFailure_) {
      listing.Close();
      return EIO;
    }
    return Count(EnvWrapper::FindNext(listing, rec));
  }

 private:
  int Count(int result) {
    if (result == 0) ++delivered_;
    return result;
  }

  std::string folder_;
  int entriesBeforeFailure_;
  bool failing_ = false;
  int delivered_ = 0;
};

TEST(FindFiles, ListingThatFailsIsReportedAndTheRestSearched) {
  TempDir dir;
  dir.WriteFile("a/a.dds", "a");
  dir.WriteFile("b/b1.dds", "b1");
  dir.WriteFile("b/b2.dds", "b2");
  dir.WriteFile("b/b3.dds", "b3");
  dir.WriteFile("c/c.dds", "c");
  dir.WriteFile("c/d/d.dds", "d");
  // What the listing of b delivers first, "." and ".." among them.
  std::vector<std::string> firstOfB;
  {
    TDirectorySearch listing;
    TSearchRec rec;
    for (int r = listing.FindFirst(dir / "b/", "*", kFolderPassMask, rec);
         r == 0 && firstOfB.size() < 3; r = listing.FindNext(rec)) {
      firstOfB.push_back(rec.Name);
    }
  }
  ASSERT_EQ(firstOfB.size(), 3u);

  struct Case {
    const char* folder;
    int entriesBeforeFailure;
    const char* why;
  };
  for (const Case& c : {Case{"b", 3, "fails part-way"}, Case{"b", 0, "cannot be listed at all"},
                        Case{"c", 0, "nothing below it is searched either"}}) {
    FailingListing env(dir / c.folder + "/", c.entriesBeforeFailure);
    TStringList list;
    SearchReport report;
    SearchOptions options;
    options.report = &report;
    options.env = &env;
    FindFiles(list, dir.Path(), "*.dds", options);

    std::set<std::string> expected = {dir / "a/a.dds",  dir / "b/b1.dds", dir / "b/b2.dds",
                                      dir / "b/b3.dds", dir / "c/c.dds",  dir / "c/d/d.dds"};
    if (std::string(c.folder) == "c") {
      expected.erase(dir / "c/c.dds");
      expected.erase(dir / "c/d/d.dds");
    } else {
      for (const char* name : {"b1.dds", "b2.dds", "b3.dds"}) {
        const bool delivered = c.entriesBeforeFailure > 0 &&
                               std::find(firstOfB.begin(), firstOfB.end(), name) != firstOfB.end();
        if (!delivered) expected.erase(dir / (std::string("b/") + name));
      }
    }
    const std::set<std::string> found(list.Lines().begin(), list.Lines().end());
    EXPECT_EQ(found, expected) << c.why;
    EXPECT_EQ(report.foldersPassedOver, 1u) << c.why;
    EXPECT_EQ(report.firstPassedOver, dir / c.folder) << c.why;
    EXPECT_EQ(report.firstReason, "Input/output error") << c.why;
  }
}

// A serialised search as user 65534: the paths found, then the report.
std::string SearchedAsNobody(const std::string& folder) {
  TStringList list;
  SearchReport report;
  SearchOptions options;
  options.report = &report;
  FindFiles(list, folder, "*.dds", options);
  std::string text;
  for (const std::string& path : list.Lines()) text += path + "\n";
  return text + "passed over " + std::to_string(report.foldersPassedOver) + ", first " +
         report.firstPassedOver + ": " + report.firstReason;
}

TEST(FindFiles, FoldersThatCannotBeListedAreCountedWithTheFirstAndItsReason) {
  TempDir dir;
  dir.WriteFile("tree/open/a.dds", "a");
  dir.WriteFile("tree/locked/b.dds", "b");
  dir.WriteFile("tree/locked/sub/c.dds", "c");
  dir.WriteFile("tree/passable/d.dds", "d");
  OpenToOthers(dir / "tree/open/a.dds");
  OpenToOthers(dir / "tree/passable");
  fs::permissions(dir / "tree/locked", fs::perms::none);
  // May be passed through but not listed.
  fs::permissions(dir / "tree/passable", fs::perms::owner_all | fs::perms::others_exec);

  const auto whole = RunAsNobody([&] { return SearchedAsNobody(dir / "tree"); });
  if (!whole) GTEST_SKIP() << "cannot run a child as user 65534 here";
  EXPECT_EQ(*whole, dir / "tree/open/a.dds" + "\n" + "passed over 2, first " +
                        dir / (whole->find("first " + dir / "tree/locked") != std::string::npos
                                   ? "tree/locked"
                                   : "tree/passable") +
                        ": Permission denied");

  // The chosen folder itself.
  fs::permissions(dir / "tree", fs::perms::owner_all);
  fs::permissions(dir / "tree/open", fs::perms::none);
  OpenToOthers(dir.Path());
  fs::permissions(dir / "tree", fs::perms::owner_all | fs::perms::others_exec);
  const auto top = RunAsNobody([&] { return SearchedAsNobody(dir / "tree/open"); });
  ASSERT_TRUE(top);
  EXPECT_EQ(*top, "passed over 1, first " + dir / "tree/open" + ": Permission denied");
  fs::permissions(dir / "tree/locked", fs::perms::owner_all);
  fs::permissions(dir / "tree/open", fs::perms::owner_all);
}

}  // namespace
}  // namespace morvalin
