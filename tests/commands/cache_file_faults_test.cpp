// The cache's own file failing under the commands, through a file layer
// that fails SQLite's chosen read, write, sync or lock: whatever fails, the
// lists, the report, the moves, what is shown and how each command ends
// are those of reading every file, the cache's trouble is said once, and
// the next run finds a cache it can open.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "cache/cache_database.h"
#include "cache/fault_vfs.h"
#include "command_fixture.h"
#include "commands/command_cache.h"
#include "commands/duplicate_scan.h"
#include "commands/make_hash_list.h"
#include "platform/errors.h"

namespace morvalin::testing {
namespace {

namespace fs = std::filesystem;
using Call = FaultVfs::Call;

int64_t Later() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
             .count() +
         10'000'000'000;
}

std::string Bytes(char seed, size_t size) {
  std::string bytes(size, '\0');
  uint32_t state = static_cast<uint8_t>(seed) * 2654435761u + 1;
  for (char& c : bytes) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 24);
  }
  return bytes;
}

// A list tree and a scan tree: duplicates, a file of a listed size only,
// one of a listed size and first bytes.
void WriteTrees(TempDir& root) {
  for (int i = 0; i < 40; ++i) {
    root.WriteFile("base/b" + std::to_string(i) + ".dds",
                   Bytes(static_cast<char>(i), 600 + 40 * static_cast<size_t>(i % 7)));
  }
  for (int i = 0; i < 40; i += 3) {
    root.WriteFile("mods/d" + std::to_string(i) + ".dds",
                   Bytes(static_cast<char>(i), 600 + 40 * static_cast<size_t>(i % 7)));
  }
  root.WriteFile("mods/size-only.dds", Bytes('x', 600));
  root.WriteFile("mods/prefix-too.dds", Bytes(0, 600).substr(0, 100) + Bytes('y', 500));
}

struct Outcome {
  std::string hashList;
  std::string report;
  std::vector<std::string> shown;
  std::vector<std::string> left;
  std::vector<std::string> ended;  // how each command ended
  bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& outcome, std::ostream* out) {
  *out << "list:\n" << outcome.hashList << "report:\n" << outcome.report;
  for (const std::string& text : outcome.shown) *out << "shown: " << text << "\n";
  for (const std::string& file : outcome.left) *out << "left: " << file << "\n";
  for (const std::string& end : outcome.ended) *out << "ended: " << end << "\n";
}

class Recording final : public FrontEnd {
 public:
  explicit Recording(std::vector<std::string>& shown) : shown_(shown) {}
  void ShowNotice(const std::string& text) override { shown_.push_back("notice " + text); }
  void ShowWarning(const std::string& text) override { shown_.push_back("warning " + text); }
  void SetStatusText(const std::string& text) override { shown_.push_back("status " + text); }

 private:
  std::vector<std::string>& shown_;
};

// Makes the hash list of base/, then a test run and a move run of mods/.
Outcome RunCommands(TempDir& root, const std::string& lists, const DigestSettings& settings) {
  Outcome outcome;
  Recording ui(outcome.shown);
  const auto run = [&](const std::function<void()>& command) {
    try {
      command();
      outcome.ended.emplace_back("done");
    } catch (const std::exception& error) {
      outcome.ended.emplace_back(error.what());
    }
  };
  run([&] { MakeNewHashList(ui, root / "base", lists, settings); });
  run([&] { ScanForDuplicates(ui, root / "mods", lists, ScanMode::Test, settings); });
  outcome.report = ReadWholeFile(lists + "DeleteTextures.txt");
  run([&] { ScanForDuplicates(ui, root / "mods", lists, ScanMode::Move, settings); });
  outcome.hashList = ReadWholeFile(lists + "HashList.db");
  for (const auto& entry : fs::recursive_directory_iterator(root / "mods")) {
    outcome.left.push_back(entry.path().string().substr(root.Path().size()));
  }
  std::sort(outcome.left.begin(), outcome.left.end());
  for (std::string* text : {&outcome.report, &outcome.hashList}) {
    for (size_t at; (at = text->find(root.Path())) != std::string::npos;)
      text->erase(at, root.Path().size());
  }
  for (std::string& text : outcome.shown) {
    for (size_t at; (at = text.find(root.Path())) != std::string::npos;)
      text.erase(at, root.Path().size());
  }
  return outcome;
}

// Takes the cache's messages out of `outcome`, giving how many there were.
size_t TakeCacheProblems(Outcome& outcome) {
  const std::string prefix = std::string("warning ") + kCacheProblemPrefix;
  return static_cast<size_t>(std::erase_if(
      outcome.shown, [&](const std::string& text) { return text.starts_with(prefix); }));
}

class CacheFileFaultsTest : public CommandTest {
 protected:
  CacheFileFaultsTest() {
    cached_.cacheFolder = cacheHome_ / "morvalin";
    cached_.cacheClock = Later;
    cached_.cacheVfs = vfs_.Name();
  }

  // What reading every file gives, on a tree of its own.
  Outcome ReadingEveryFile() {
    TempDir root;
    TempDir lists;
    WriteTrees(root);
    return RunCommands(root, lists.Path() + "/", DigestSettings{});
  }

  FaultVfs vfs_;
  TempDir cacheHome_;
  DigestSettings cached_;
};

TEST_F(CacheFileFaultsTest, EachFailureGivesWhatReadingEveryFileGives) {
  struct Case {
    const char* what;
    std::function<void(FaultVfs&, const std::string& cacheFile)> arm;
  };
  const std::vector<Case> cases = {
      {"the first read of the file fails",
       [](FaultVfs& vfs, const std::string&) {
         vfs.Fail(Call::Read, 1, SQLITE_IOERR_READ, FaultVfs::kMainFile);
       }},
      {"a later read of the file fails",
       [](FaultVfs& vfs, const std::string&) {
         vfs.Fail(Call::Read, 6, SQLITE_IOERR_READ, FaultVfs::kMainFile);
       }},
      {"every read from the 4th on fails",
       [](FaultVfs& vfs, const std::string&) {
         vfs.Fail(Call::Read, 4, SQLITE_IOERR_READ, FaultVfs::kMainFile, true);
       }},
      // The first page read, made before any other thread of the cache
      // reads: later ones race with the stamp readers' own connections,
      // whose failures are made good by reading again.
      {"a read comes back short", [](FaultVfs& vfs, const std::string&) { vfs.ShortRead(1); }},
      {"the disk is full when the journal is written",
       [](FaultVfs& vfs, const std::string&) {
         vfs.Fail(Call::Write, 1, SQLITE_FULL, FaultVfs::kJournal, true);
       }},
      {"the disk is full when the file is written",
       [](FaultVfs& vfs, const std::string&) {
         vfs.Fail(Call::Write, 2, SQLITE_FULL, FaultVfs::kMainFile, true);
       }},
      {"a write fails",
       [](FaultVfs& vfs, const std::string&) {
         vfs.Fail(Call::Write, 3, SQLITE_IOERR_WRITE, FaultVfs::kMainFile);
       }},
      {"a sync fails",
       [](FaultVfs& vfs, const std::string&) { vfs.Fail(Call::Sync, 1, SQLITE_IOERR_FSYNC); }},
      {"taking a lock fails",
       [](FaultVfs& vfs, const std::string&) { vfs.Fail(Call::Lock, 2, SQLITE_IOERR_LOCK); }},
      {"another program cuts the file short during a run",
       [](FaultVfs& vfs, const std::string& cacheFile) {
         vfs.Before(
             Call::Read, 5, [cacheFile] { fs::resize_file(cacheFile, 1024); }, FaultVfs::kMainFile);
       }},
  };
  const Outcome expected = ReadingEveryFile();
  ASSERT_NE(expected.report, "");
  ASSERT_EQ(expected.ended, (std::vector<std::string>{"done", "done", "done"}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir cacheHome;
    DigestSettings settings = cached_;
    settings.cacheFolder = cacheHome / "morvalin";
    {
      // A cache that knows the trees: what fails is a cache in use.
      TempDir root;
      TempDir lists;
      WriteTrees(root);
      RunCommands(root, lists.Path() + "/", settings);
    }
    FaultVfs vfs;
    settings.cacheVfs = vfs.Name();
    c.arm(vfs, *settings.cacheFolder + "/cache.sqlite");
    TempDir root;
    TempDir lists;
    WriteTrees(root);
    Outcome outcome = RunCommands(root, lists.Path() + "/", settings);
    EXPECT_TRUE(vfs.Met()) << "the fault was not met";
    const size_t problems = TakeCacheProblems(outcome);
    EXPECT_GE(problems, 1u) << "the cache's trouble is said";
    EXPECT_LE(problems, 3u) << "once in each command at most";
    EXPECT_EQ(outcome, expected);
    // The next run opens the cache, or sets a damaged one aside, and uses it.
    CacheDatabase next(*settings.cacheFolder);
    EXPECT_TRUE(next.Usable()) << next.Problem();
    EXPECT_TRUE(next.Problem().empty() || next.Problem().find("set aside as") != std::string::npos)
        << next.Problem();
  }
}

// Another program holds the cache file for good: the commands do not wait
// for it longer than their own work, and end as reading every file does.
TEST_F(CacheFileFaultsTest, ALockHeldByAnotherConnectionHoldsNothingUp) {
  const Outcome expected = ReadingEveryFile();
  DigestSettings settings = cached_;
  settings.cacheVfs = nullptr;
  // Far longer than the commands take: waiting it out fails the test.
  settings.cacheBusyTimeout = std::chrono::minutes(10);
  {
    TempDir root;
    TempDir lists;
    WriteTrees(root);
    RunCommands(root, lists.Path() + "/", settings);
  }
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((*settings.cacheFolder + "/cache.sqlite").c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  TempDir root;
  TempDir lists;
  WriteTrees(root);
  const auto start = std::chrono::steady_clock::now();
  Outcome outcome = RunCommands(root, lists.Path() + "/", settings);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::minutes(5));
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_EQ(TakeCacheProblems(outcome), 3u) << "said once in each command";
  EXPECT_EQ(outcome, expected);
}

// A stop asked for while the cache waits for another program's lock ends
// the command at once, as a stop does without the cache.
TEST_F(CacheFileFaultsTest, AStopWhileTheCacheWaitsForALockEndsTheCommand) {
  DigestSettings settings = cached_;
  settings.cacheBusyTimeout = std::chrono::minutes(10);
  TempDir root;
  WriteTrees(root);
  {
    TempDir lists;
    RunCommands(root, lists.Path() + "/", settings);
  }
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((*settings.cacheFolder + "/cache.sqlite").c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  std::vector<std::string> shown;
  Recording ui(shown);
  // The stop comes as the cache first asks for the file's lock.
  vfs_.Before(Call::Lock, 1, [&ui] { ui.Monitor().RequestCancel(); });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(MakeNewHashList(ui, root / "base", ListsFolder(), settings), ECancelled);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::minutes(5));
  EXPECT_TRUE(vfs_.Met());
  EXPECT_FALSE(fs::exists(HashListPath()));
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
}

}  // namespace
}  // namespace morvalin::testing
