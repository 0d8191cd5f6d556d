// A move run on awkward trees: only what was found inside the chosen folder
// and is still the file that was read goes to the trash; whatever stays is
// listed, counted and told.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "command_fixture.h"
#include "commands/duplicate_scan.h"
#include "platform/env.h"
#include "platform/errors.h"

namespace morvalin {
namespace {

namespace fs = std::filesystem;
using testing::CancelAfterMoves;
using testing::DigestingCommandTest;
using testing::FakeFrontEnd;
using testing::kMd5OfAbc;
using testing::ReadWholeFile;
using testing::TempDir;

constexpr const char* kOutside = "it lies outside the chosen folder";
constexpr const char* kChanged = "it changed after it was read";

// The real file system, with a hook that runs just before the move checks
// where a duplicate is: the moment between its digest and its move.
class BeforeMoveCheck final : public EnvWrapper {
 public:
  explicit BeforeMoveCheck(std::function<void(const std::string&)> hook)
      : EnvWrapper(Env::Default()), hook_(std::move(hook)) {}
  Placement PlaceInFolder(const std::string& path, const FileIdentity& folder,
                          std::string& error) override {
    hook_(path);
    return EnvWrapper::PlaceInFolder(path, folder, error);
  }

 private:
  std::function<void(const std::string&)> hook_;
};

// The real file system, but a trash that passes `moves` files on and then
// answers with `then`.
class TrashThatGivesOut final : public EnvWrapper {
 public:
  TrashThatGivesOut(int moves, std::function<TrashResult(const TrashRequest&)> then)
      : EnvWrapper(Env::Default()), moves_(moves), then_(std::move(then)) {}
  TrashResult MoveToTrash(const TrashRequest& request) override {
    ++calls;
    if (moves_-- > 0) return EnvWrapper::MoveToTrash(request);
    return then_(request);
  }
  int calls = 0;

 private:
  int moves_;
  std::function<TrashResult(const TrashRequest&)> then_;
};

class MoveSafetyTest : public DigestingCommandTest {
 protected:
  void SetUp() override { data_.WriteFile("HashList.db", std::string(kMd5OfAbc) + "\r\n"); }

  struct Shown {
    std::vector<std::string> notices;
    std::vector<std::string> warnings;
  };
  // Runs a scan of `folder` and returns what it showed.
  Shown Scan(const std::string& folder, ScanMode mode = ScanMode::Move, Env& env = Env::Default()) {
    FakeFrontEnd ui;
    ScanForDuplicates(ui, folder, ListsFolder(), mode, digest_, env);
    return {ui.notices, ui.warnings};
  }
  static std::string Lines(std::vector<std::string> paths) {
    std::sort(paths.begin(), paths.end());
    std::string text;
    for (const std::string& path : paths) text += path + "\r\n";
    return text;
  }
};

// What the reader hands over with each digest decides a move (the file's
// identity, whether it changed while read), and a stop part-way depends on
// the order of the results: those are tried in every way of digesting, the
// rest in two.
class MoveSafetyDigestingTest : public MoveSafetyTest {};

// Every kind of link that leads out of the chosen folder: what lies behind
// it is listed but stays; links and files that stay inside go.
TEST_P(MoveSafetyTest, WhatLinksLeadOutToIsListedAndCountedButStays) {
  const std::string base = tree_.MakeDir("base");
  tree_.WriteFile("base/a.dds", "abc");
  tree_.WriteFile("base/deep/b.dds", "abc");
  tree_.WriteFile("mods/own.dds", "abc");
  tree_.WriteFile("mods/inner/real.dds", "abc");
  fs::create_symlink("../base", tree_ / "mods/basegame");  // folder link, relative
  // A folder link, absolute, to a folder of its own: one reached through
  // two links would be searched once only, under the first name.
  tree_.WriteFile("other/b.dds", "abc");
  fs::create_symlink(tree_ / "other", tree_ / "mods/absolute");
  fs::create_symlink("../base/a.dds", tree_ / "mods/single.dds");  // file link
  fs::create_symlink("hop.dds", tree_ / "mods/chain.dds");         // a chain that ends outside
  fs::create_symlink("../base/deep/b.dds", tree_ / "mods/hop.dds");
  fs::create_symlink("inner/real.dds",
                     tree_ / "mods/inner-link.dds");  // file link that stays inside
  const std::vector<std::string> stay = {
      tree_ / "mods/basegame/a.dds", tree_ / "mods/basegame/deep/b.dds",
      tree_ / "mods/absolute/b.dds", tree_ / "mods/single.dds",
      tree_ / "mods/chain.dds",      tree_ / "mods/hop.dds"};
  const std::vector<std::string> go = {tree_ / "mods/own.dds", tree_ / "mods/inner/real.dds",
                                       tree_ / "mods/inner-link.dds"};

  const Shown ui = Scan(tree_ / "mods");

  std::vector<std::string> all = stay;
  all.insert(all.end(), go.begin(), go.end());
  EXPECT_EQ(ReportText(), Lines(all)) << "the report lists every duplicate";
  for (const std::string& path : stay) EXPECT_TRUE(Exists(path)) << path;
  for (const std::string& path : go) EXPECT_TRUE(InTrash(path)) << path;
  EXPECT_EQ(ReadWholeFile(tree_ / "base/a.dds"), "abc");
  EXPECT_EQ(ReadWholeFile(tree_ / "base/deep/b.dds"), "abc");
  EXPECT_EQ(ReadWholeFile(tree_ / "other/b.dds"), "abc");
  // The first in the report's order, with the link that leads out.
  EXPECT_EQ(
      ui.warnings,
      std::vector<std::string>{
          "6 of 9 duplicates stayed in place; the first, \"" + (tree_ / "mods/absolute/b.dds") +
          "\": it is reached through the folder link " + (tree_ / "mods/absolute") +
          ", which leads to " + (tree_ / "other") + ". DeleteTextures.txt lists all duplicates."});
}

// The warning's first is the first the report lists, and a file reached
// through a folder link that leads out is told with the link and where it
// leads; a file that is itself a link out, or lies out with no link on its
// way, keeps the plain reason.
TEST_P(MoveSafetyTest, TheWarningNamesTheFirstOfTheReportAndTheLinkThatLeadsOut) {
  struct Case {
    const char* what;
    std::function<void(TempDir&)> arrange;  // below the tree; "mods" is the chosen folder
    std::string first;                      // below the tree
    std::function<std::string(TempDir&)> reason;
    int stayed;
    int duplicates;
  };
  const auto refused = [](TempDir&) { return std::string("refused"); };
  const Case cases[] = {
      {"found last, listed first",
       [](TempDir& tree) {
         tree.WriteFile("mods/b.dds", "abc");
         tree.WriteFile("mods/a/x.dds", "abc");
       },
       "mods/a/x.dds", refused, 2, 2},
      {"letter case as the report sorts it, not by bytes",
       [](TempDir& tree) {
         tree.WriteFile("mods/sub/B.dds", "abc");
         tree.WriteFile("mods/sub/a.dds", "abc");
       },
       "mods/sub/a.dds", refused, 2, 2},
      {"a relative folder link that leads out",
       [](TempDir& tree) {
         tree.WriteFile("outside/a.dds", "abc");
         tree.MakeDir("mods");
         fs::create_directory_symlink("../outside", tree / "mods/linked");
       },
       "mods/linked/a.dds",
       [](TempDir& tree) {
         return "it is reached through the folder link " + (tree / "mods/linked") +
                ", which leads to " + (tree / "outside");
       },
       1, 1},
      {"a folder link deeper down, through links that lead onward",
       [](TempDir& tree) {
         tree.WriteFile("far/away/a.dds", "abc");
         fs::create_directory_symlink(tree / "far/away", tree / "hop");
         tree.MakeDir("mods/sub");
         fs::create_directory_symlink(tree / "hop", tree / "mods/sub/linked");
       },
       "mods/sub/linked/a.dds",
       [](TempDir& tree) {
         return "it is reached through the folder link " + (tree / "mods/sub/linked") +
                ", which leads to " + (tree / "far/away");
       },
       1, 1},
      {"a file link that leads out",
       [](TempDir& tree) {
         tree.WriteFile("outside/a.dds", "abc");
         tree.MakeDir("mods");
         fs::create_symlink("../outside/a.dds", tree / "mods/a.dds");
       },
       "mods/a.dds", [](TempDir&) { return std::string(kOutside); }, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir tree;
    c.arrange(tree);
    const bool refuse = c.reason(tree) == "refused";
    TrashThatGivesOut env(0, [](const TrashRequest&) { return TrashResult{false, "refused"}; });
    const Shown ui = refuse ? Scan(tree / "mods", ScanMode::Move, env) : Scan(tree / "mods");
    EXPECT_EQ(ui.warnings, std::vector<std::string>{
                               std::to_string(c.stayed) + " of " + std::to_string(c.duplicates) +
                               (c.duplicates == 1 ? " duplicate" : " duplicates") +
                               " stayed in place; the first, \"" + (tree / c.first) + "\": " +
                               c.reason(tree) + ". DeleteTextures.txt lists all duplicates."});
  }
}

// Two ways to one file inside the folder (a diamond): it goes once, and
// the second way is no shortfall.
TEST_P(MoveSafetyDigestingTest, AFileReachedTwiceInsideTheFolderGoesOnceWithoutWarning) {
  tree_.WriteFile("mods/real/a.dds", "abc");
  fs::create_symlink("real", tree_ / "mods/alias");
  const Shown ui = Scan(tree_ / "mods");
  // The search lists the folder once, under the name it met first.
  const std::string report = ReportText();
  EXPECT_TRUE(report == Lines({tree_ / "mods/alias/a.dds"}) ||
              report == Lines({tree_ / "mods/real/a.dds"}))
      << report;
  EXPECT_FALSE(Exists(tree_ / "mods/real/a.dds"));
  EXPECT_TRUE(InTrash(tree_ / "mods/real/a.dds") || InTrash(tree_ / "mods/alias/a.dds"));
  EXPECT_TRUE(ui.warnings.empty()) << ui.warnings[0];
}

// The chosen folder itself reached through a link: its files are inside.
TEST_P(MoveSafetyTest, ChosenFolderGivenThroughALinkStillMovesItsOwnFiles) {
  tree_.WriteFile("real/a.dds", "abc");
  fs::create_symlink("real", tree_ / "alias");
  const Shown ui = Scan(tree_ / "alias");
  EXPECT_TRUE(InTrash(tree_ / "alias/a.dds"));
  EXPECT_TRUE(ui.warnings.empty());
}

// Between its digest and its move, the file at a duplicate's path changes:
// what is there now stays, whatever the change.
TEST_P(MoveSafetyDigestingTest, AFileChangedBetweenDigestAndMoveStays) {
  const struct {
    const char* what;
    std::function<void(const std::string& path, const std::string& spare)> change;
    std::string contentAfter;
  } cases[] = {
      {"another file renamed over it",
       [](const std::string& path, const std::string& spare) { fs::rename(spare, path); },
       "other content"},
      {"rewritten in place, same size",
       [](const std::string& path, const std::string&) {
         std::ofstream(path, std::ios::in | std::ios::out) << "xyz";
         fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(5));
       },
       "xyz"},
      {"rewritten in place, same size, modification time put back",
       [](const std::string& path, const std::string&) {
         const fs::file_time_type modified = fs::last_write_time(path);
         std::ofstream(path, std::ios::in | std::ios::out) << "xyz";
         fs::last_write_time(path, modified);
       },
       "xyz"},
      {"grown",
       [](const std::string& path, const std::string&) {
         std::ofstream(path, std::ios::app) << "more";
       },
       "abcmore"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir tree;
    const std::string target = tree.WriteFile("t/sub/x.dds", "abc");
    const std::string spare = tree.WriteFile("other.dds.new", "other content");
    const std::string plain = tree.WriteFile("t/y.dds", "abc");
    BeforeMoveCheck env([&](const std::string& path) {
      if (path == target) c.change(target, spare);
    });
    const Shown ui = Scan(tree / "t", ScanMode::Move, env);
    EXPECT_EQ(ReadWholeFile(target), c.contentAfter);
    EXPECT_FALSE(InTrash(target));
    EXPECT_TRUE(InTrash(plain)) << "the unchanged duplicate still goes";
    EXPECT_EQ(ReportText(), Lines({target, plain}));
    EXPECT_EQ(ui.warnings, std::vector<std::string>{
                               "1 of 2 duplicates stayed in place; the first, \"" + target +
                               "\": " + kChanged + ". DeleteTextures.txt lists all duplicates."});
  }
}

// Two names of one file (hard links), both found: both go, and the change
// the first move makes to the file's status is no change of its content.
TEST_P(MoveSafetyTest, HardLinksToOneFileAllGoWithoutWarning) {
  const std::string first = tree_.WriteFile("t/a.dds", "abc");
  std::filesystem::create_hard_link(first, tree_ / "t/b.dds");
  const Shown ui = Scan(tree_ / "t");
  EXPECT_TRUE(InTrash(first));
  EXPECT_TRUE(InTrash(tree_ / "t/b.dds"));
  EXPECT_TRUE(ui.warnings.empty()) << ui.warnings.front();
}

// The real file system, but the second texture opened is not read
// until a file has gone to the trash (or a few seconds have passed): the
// moment at which the first name's move falls within the second's read.
class SecondNameReadDuringAMove final : public EnvWrapper {
 public:
  SecondNameReadDuringAMove() : EnvWrapper(Env::Default()) {}
  std::unique_ptr<ReadableFile> NewReadableFile(const std::string& path) override {
    std::unique_ptr<ReadableFile> file = EnvWrapper::NewReadableFile(path);
    if (!path.ends_with(".dds") || textures_++ != 1) return file;
    return std::make_unique<Held>(std::move(file), *this);
  }
  TrashResult MoveToTrash(const TrashRequest& request) override {
    TrashResult result = EnvWrapper::MoveToTrash(request);
    std::lock_guard lock(mutex_);
    moved_ = true;
    changed_.notify_all();
    return result;
  }
  bool heldThroughAMove = false;

 private:
  class Held final : public ReadableFileWrapper {
   public:
    Held(std::unique_ptr<ReadableFile> file, SecondNameReadDuringAMove& env)
        : ReadableFileWrapper(std::move(file)), env_(env) {}
    size_t Read(void* buffer, size_t count) override {
      std::unique_lock lock(env_.mutex_);
      if (!waited_) {
        waited_ = true;
        env_.heldThroughAMove =
            env_.changed_.wait_for(lock, std::chrono::seconds(3), [this] { return env_.moved_; });
      }
      lock.unlock();
      return ReadableFileWrapper::Read(buffer, count);
    }

   private:
    SecondNameReadDuringAMove& env_;
    bool waited_ = false;
  };

  std::atomic<int> textures_{0};
  std::mutex mutex_;
  std::condition_variable changed_;
  bool moved_ = false;
};

// The first name's move changes the file's status-change time while the
// second name is still being read: no change of its content, so both go.
TEST_P(MoveSafetyTest, HardLinkReadWhileItsOtherNameMovesGoesToo) {
  const std::string first = tree_.WriteFile("t/a.dds", "abc");
  std::filesystem::create_hard_link(first, tree_ / "t/b.dds");
  SecondNameReadDuringAMove env;
  const Shown ui = Scan(tree_ / "t", ScanMode::Move, env);
  if (!env.heldThroughAMove) {
    GTEST_SKIP() << "this way of digesting reads both names before either is moved";
  }
  EXPECT_TRUE(InTrash(first));
  EXPECT_TRUE(InTrash(tree_ / "t/b.dds"));
  EXPECT_TRUE(ui.warnings.empty()) << ui.warnings.front();
}

// Folders may nest deeper than the system takes in one call: a duplicate
// there goes like any other, restorable to its whole path.
TEST_P(MoveSafetyTest, ADuplicateBeyondThePathLimitGoesRestorably) {
  const std::string deep = tree_.WriteFileBeyondPathLimit("deep.dds", "abc");
  ASSERT_GT(deep.size(), 4096u);
  const Shown ui = Scan(tree_.Path());
  EXPECT_TRUE(ui.warnings.empty()) << ui.warnings.front();
  EXPECT_TRUE(InTrash(deep));
  EXPECT_EQ(ReportText(), deep + "\r\n");
}

// A name with a line break would forge lines of the report: it is neither
// listed nor moved, in either mode, and the run says so.
TEST_P(MoveSafetyTest, NameWithALineBreakIsNeverListedNorMoved) {
  for (const char* name : {"evil\r\n/etc/passwd\r\nfoo.dds", "lf\nonly.dds", "cr\ronly.dds"}) {
    for (const ScanMode mode : {ScanMode::Test, ScanMode::Move}) {
      SCOPED_TRACE(mode == ScanMode::Move ? "move" : "test");
      TempDir tree;
      const std::string odd = tree.WriteFile(name, "abc");
      const std::string plain = tree.WriteFile("plain.dds", "abc");
      const Shown ui = Scan(tree.Path(), mode);
      EXPECT_EQ(ReportText(), plain + "\r\n") << "only the plain name is listed";
      EXPECT_TRUE(Exists(odd));
      EXPECT_EQ(Exists(plain), mode == ScanMode::Test);
      std::string shown = odd;
      for (size_t at = 0; (at = shown.find_first_of("\r\n", at)) != std::string::npos; at += 2) {
        shown.replace(at, 1, shown[at] == '\r' ? "\\r" : "\\n");
      }
      const std::string expected =
          mode == ScanMode::Move
              ? "1 of 2 duplicates stayed in place; the first, \"" + shown +
                    "\": name holds a line break. DeleteTextures.txt lists all duplicates but 1 "
                    "whose name holds a "
                    "line break."
              : "1 of 2 duplicates left out of DeleteTextures.txt; the first, \"" + shown +
                    "\": name holds a line break.";
      EXPECT_EQ(ui.warnings, std::vector<std::string>{expected});
    }
  }
}

// The trash refuses: the file stays, is listed and counted, with the
// trash's own reason.
TEST_P(MoveSafetyTest, WhatTheTrashRefusesStaysListedAndCountedWithItsReason) {
  tree_.WriteFile("a.dds", "abc");
  tree_.WriteFile("b.dds", "abc");
  const std::string report = Lines({tree_ / "a.dds", tree_ / "b.dds"});
  {
    SCOPED_TRACE("a plain file where the trash folder should be");
    const testing::TrashReplacedByAFile refusingTrash;
    const Shown ui = Scan(tree_.Path());
    EXPECT_EQ(ReportText(), report);
    EXPECT_TRUE(Exists(tree_ / "a.dds") && Exists(tree_ / "b.dds"));
    ASSERT_EQ(ui.warnings.size(), 1u);
    EXPECT_EQ(ui.warnings[0].rfind("2 of 2 duplicates stayed in place; the first, \"", 0), 0u)
        << ui.warnings[0];
    EXPECT_EQ(ui.notices, std::vector<std::string>{"Done! DeleteTextures.txt was created"});
  }
  {
    SCOPED_TRACE("refused through the seam");
    TrashThatGivesOut env(1, [](const TrashRequest&) {
      return TrashResult{false, "The bin is full"};
    });
    const Shown ui = Scan(tree_.Path(), ScanMode::Move, env);
    EXPECT_EQ(env.calls, 2);
    EXPECT_EQ(ReportText(), report);
    ASSERT_EQ(ui.warnings.size(), 1u);
    EXPECT_NE(ui.warnings[0].find("1 of 2 duplicates stayed in place; the first, \""),
              std::string::npos);
    EXPECT_NE(ui.warnings[0].find("\": The bin is full. DeleteTextures.txt lists all duplicates."),
              std::string::npos)
        << ui.warnings[0];
  }
}

// A tmpfs mounted for one test, and unmounted when it ends.
class MountedTmpfs {
 public:
  MountedTmpfs(const std::string& where, const std::string& options) : where_(where) {
    mounted_ = mount("morvalin-test", where.c_str(), "tmpfs", 0, options.c_str()) == 0;
    if (!mounted_) error_ = std::strerror(errno);
  }
  ~MountedTmpfs() {
    if (mounted_) umount2(where_.c_str(), MNT_DETACH);
  }
  MountedTmpfs(const MountedTmpfs&) = delete;
  MountedTmpfs& operator=(const MountedTmpfs&) = delete;
  bool Mounted() const { return mounted_; }
  const std::string& Error() const { return error_; }

 private:
  std::string where_;
  bool mounted_ = false;
  std::string error_;
};

// Takes every free block of the file system that holds `folder`.
void FillUp(const std::string& folder) {
  std::ofstream filler(folder + "/filler", std::ios::binary);
  const std::string block(4096, 'x');
  while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
  }
}

// The names a trash folder ("files" or "info") holds.
std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

// A tree on a file system of its own goes to that file system's trash, the
// one a file manager looks in: $topdir/.Trash-$uid, restorable to its path
// relative to the mount point.
TEST_P(MoveSafetyTest, TreeOnAFileSystemOfItsOwnGoesToThatFileSystemsTrash) {
  TempDir mountPoint;
  const MountedTmpfs tmpfs(mountPoint.Path(), "size=1m");
  if (!tmpfs.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << tmpfs.Error();
  const std::string texture = mountPoint / "odd name %.dds";
  std::ofstream(texture) << "abc";
  const Shown ui = Scan(mountPoint.Path());
  EXPECT_TRUE(ui.warnings.empty()) << ui.warnings.front();
  EXPECT_FALSE(Exists(texture));
  const std::string trash = mountPoint / (".Trash-" + std::to_string(geteuid()));
  EXPECT_EQ(ReadWholeFile(trash + "/files/odd name %.dds"), "abc");
  const std::string info = ReadWholeFile(trash + "/info/odd name %.dds.trashinfo");
  EXPECT_NE(info.find("\nPath=odd%20name%20%25.dds\n"), std::string::npos) << info;
}

// A shared trash that fails its checks is passed over: the files go to the
// user's own trash on that disk, and the run says so, for its administrator.
TEST_P(MoveSafetyTest, ASharedTrashWithoutTheStickyBitIsPassedOverAndTold) {
  TempDir mountPoint;
  const MountedTmpfs tmpfs(mountPoint.Path(), "size=1m");
  if (!tmpfs.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << tmpfs.Error();
  fs::create_directory(mountPoint / ".Trash");
  chmod((mountPoint / ".Trash").c_str(), 0777);
  std::ofstream(mountPoint / "b.dds") << "abc";
  std::ofstream(mountPoint / "a.dds") << "abc";
  const Shown ui = Scan(mountPoint.Path());
  EXPECT_EQ(ui.warnings,
            std::vector<std::string>{
                "2 duplicates went to a trash of this user's own; the first, \"" +
                (mountPoint / "a.dds") + "\": the shared trash " + (mountPoint / ".Trash") +
                " was passed over: it lacks the sticky bit."});
  const std::string trash = mountPoint / (".Trash-" + std::to_string(geteuid()));
  EXPECT_EQ(NamesIn(trash + "/files").size(), 2u);
  EXPECT_EQ(NamesIn(mountPoint / ".Trash"), std::vector<std::string>{});
}

// The trash on a full file system: no file goes without its restore
// information; each stays, and the run says why.
TEST_P(MoveSafetyTest, OnAFullFileSystemNothingGoesWithoutItsRestoreInformation) {
  // The home trash itself on the small file system, the tree beside it.
  const std::string& home = testing::UseTemporaryTrash();
  const MountedTmpfs tmpfs(home, "size=256k");
  if (!tmpfs.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << tmpfs.Error();
  fs::create_directories(home + "/Trash/files");
  fs::create_directories(home + "/Trash/info");
  const std::string first = home + "/tree/a.dds";
  fs::create_directories(home + "/tree/sub");
  std::ofstream(first) << "abc";
  std::ofstream(home + "/tree/sub/b.dds") << "abc";
  FillUp(home);

  const Shown ui = Scan(home + "/tree");
  EXPECT_EQ(ReadWholeFile(first), "abc");
  EXPECT_EQ(ReadWholeFile(home + "/tree/sub/b.dds"), "abc");
  EXPECT_EQ(NamesIn(home + "/Trash/files"), std::vector<std::string>{});
  EXPECT_EQ(NamesIn(home + "/Trash/info"), std::vector<std::string>{}) << "no empty info left";
  EXPECT_EQ(ui.warnings, std::vector<std::string>{
                             "2 of 2 duplicates stayed in place; the first, \"" + first +
                             "\": its restore information cannot be written: No space left on "
                             "device. DeleteTextures.txt lists all duplicates."});
}

// A folder on the way swapped for a link to an outside folder after the
// move's checks, just before the trash is asked: the outside file of the
// same name stays, and so does the file that was checked.
TEST_P(MoveSafetyTest, AFolderSwappedForALinkAfterTheChecksNeverSendsTheOutsideFile) {
  const std::string inside = tree_.WriteFile("mods/sub/a.dds", "abc");
  const std::string outside = tree_.WriteFile("outside/a.dds", "precious, whatever its content");
  class SwapBeforeTheTrash final : public EnvWrapper {
   public:
    explicit SwapBeforeTheTrash(TempDir& tree) : EnvWrapper(Env::Default()), tree_(tree) {}
    TrashResult MoveToTrash(const TrashRequest& request) override {
      fs::rename(tree_ / "mods/sub", tree_ / "mods/sub.away");
      fs::create_directory_symlink(tree_ / "outside", tree_ / "mods/sub");
      return EnvWrapper::MoveToTrash(request);
    }

   private:
    TempDir& tree_;
  } env(tree_);
  const Shown ui = Scan(tree_ / "mods", ScanMode::Move, env);
  EXPECT_EQ(ReadWholeFile(outside), "precious, whatever its content");
  EXPECT_EQ(ReadWholeFile(tree_ / "mods/sub.away/a.dds"), "abc");
  EXPECT_FALSE(InTrash(inside));
  EXPECT_EQ(ui.warnings, std::vector<std::string>{
                             "1 of 1 duplicate stayed in place; the first, \"" + inside +
                             "\": " + kOutside + ". DeleteTextures.txt lists all duplicates."});
}

// A run that stops part-way names how many files had already gone, and
// writes the report of the duplicates found until then, so that what went
// can be found; one that stops before any move says nothing of the trash and
// leaves the earlier report as it was.
TEST_P(MoveSafetyDigestingTest, APartWayStopNamesWhatHadAlreadyGoneAndListsIt) {
  struct Case {
    const char* what;
    std::function<void(TempDir&)> arrange;
    int cancelAfter;  // moves before the cancel; 0: none
    std::string errorStart;
    std::string ending;
    // The report afterwards, by the names below the tree; nothing: the
    // earlier report stays.
    std::optional<std::vector<std::string>> listed;
    std::function<void(FrontEnd&)> afterMoves = nullptr;  // instead of the cancel
  };
  const std::string report = ReportPath();
  const auto refuseTheReport = [&] {
    fs::remove(report);
    fs::create_directory(report);
  };
  const std::string earlier = "an earlier run's report\r\n";
  const Case cases[] = {
      {"unreadable texture after three moves",
       [](TempDir& tree) {
         fs::create_symlink(tree / "nowhere", tree.MakeDir("sub/deeper") + "/broken.dds");
       },
       0, "Cannot open file",
       ". 3 files had already gone to the trash; DeleteTextures.txt lists the 3 duplicates found "
       "before the stop",
       std::vector<std::string>{"a.dds", "b.dds", "sub/c.dds"}},
      {"unreadable texture before any move",
       [](TempDir& tree) {
         fs::remove(tree / "a.dds");
         fs::remove(tree / "b.dds");
         fs::remove(tree / "sub/c.dds");
         fs::create_symlink(tree / "nowhere", tree / "sub/broken.dds");
         tree.WriteFile("sub/later/c.dds", "abc");
       },
       0, "Cannot open file", "", std::nullopt},
      // Found before the first move: nothing has gone.
      {"report that cannot be written", [&](TempDir&) { refuseTheReport(); }, 0,
       "Cannot create file", "", std::nullopt},
      {"report that cannot be written by the time of the save", [](TempDir&) {}, 3,
       "Cannot create file", ". 3 files had already gone to the trash", std::nullopt,
       [&](FrontEnd&) { refuseTheReport(); }},
      {"cancel after one move", [](TempDir&) {}, 1, "Cancelled",
       ". 1 file had already gone to the trash; DeleteTextures.txt lists the 1 duplicate found "
       "before the stop",
       std::vector<std::string>{"a.dds"}},
      {"cancel after two moves", [](TempDir&) {}, 2, "Cancelled",
       ". 2 files had already gone to the trash; DeleteTextures.txt lists the 2 duplicates found "
       "before the stop",
       std::vector<std::string>{"a.dds", "b.dds"}},
      {"cancel after two moves, the report refused by then", [](TempDir&) {}, 2, "Cancelled",
       ". 2 files had already gone to the trash; DeleteTextures.txt could not be written: Cannot "
       "create file \"" +
           report + "\". Is a directory",
       std::nullopt,
       [&](FrontEnd& ui) {
         refuseTheReport();
         ui.Monitor().RequestCancel();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir tree;
    tree.WriteFile("a.dds", "abc");
    tree.WriteFile("b.dds", "abc");
    tree.WriteFile("sub/c.dds", "abc");
    fs::remove_all(report);
    std::ofstream(report, std::ios::binary) << earlier;
    c.arrange(tree);
    FakeFrontEnd ui;
    std::function<void()> afterMoves;
    if (c.afterMoves) afterMoves = [&] { c.afterMoves(ui); };
    CancelAfterMoves env(ui, c.cancelAfter, afterMoves);
    try {
      ScanForDuplicates(ui, tree.Path(), ListsFolder(), ScanMode::Move, digest_, env);
      ADD_FAILURE() << "the run did not stop";
    } catch (const Exception& e) {
      const std::string message = e.what();
      EXPECT_EQ(message.rfind(c.errorStart, 0), 0u) << message;
      if (c.ending.empty()) {
        EXPECT_EQ(message.find("trash"), std::string::npos) << message;
      } else {
        ASSERT_GE(message.size(), c.ending.size()) << message;
        EXPECT_EQ(message.substr(message.size() - c.ending.size()), c.ending) << message;
      }
    }
    if (c.listed) {
      std::vector<std::string> paths;
      for (const std::string& name : *c.listed) paths.push_back(tree / name);
      EXPECT_EQ(ReportText(), Lines(paths));
      for (const std::string& path : paths) EXPECT_TRUE(InTrash(path)) << path;
    } else if (!fs::is_directory(report)) {
      EXPECT_EQ(ReportText(), earlier);
    }
    EXPECT_TRUE(ui.notices.empty());
    EXPECT_TRUE(ui.warnings.empty());
  }
  fs::remove_all(report);
}

MORVALIN_FOR_EACH_DIGEST_SETTING(MoveSafetyDigestingTest);
MORVALIN_FOR_TWO_DIGEST_SETTINGS(MoveSafetyTest);

}  // namespace
}  // namespace morvalin
