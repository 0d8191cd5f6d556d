// The textures a hash list was made from are never moved: the record beside
// the list names their folder, and a move run keeps what lies inside it,
// whether the cache is used or not.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "command_fixture.h"
#include "commands/duplicate_scan.h"
#include "commands/hash_list_source.h"
#include "commands/make_hash_list.h"
#include "platform/errors.h"

namespace morvalin {
namespace {

namespace fs = std::filesystem;
using testing::FakeFrontEnd;
using testing::ReadWholeFile;
using testing::TempDir;

// What a run gave, with the tree's own path written as "T" so that runs on
// two trees compare.
struct Outcome {
  std::string error;
  std::vector<std::string> notices;
  std::vector<std::string> warnings;
  std::string report;
  std::set<std::string> left;  // the textures still in the tree
  bool operator==(const Outcome&) const = default;
};

std::string Relative(std::string text, const std::string& root) {
  for (size_t at = 0; (at = text.find(root, at)) != std::string::npos;)
    text.replace(at, root.size(), "T");
  return text;
}

void PrintTo(const Outcome& o, std::ostream* out) {
  *out << "error: " << o.error << "\nnotices:";
  for (const std::string& n : o.notices) *out << " [" << n << "]";
  *out << "\nwarnings:";
  for (const std::string& w : o.warnings) *out << " [" << w << "]";
  *out << "\nreport: " << o.report << "\nleft:";
  for (const std::string& l : o.left) *out << " " << l;
}

struct Case {
  const char* what;
  // The chosen folder, below the tree; empty: the tree itself.
  const char* chosen;
  ScanMode mode = ScanMode::Move;
  bool withoutRecord = false;
};

class OriginalsTest : public testing::CommandTest {
 protected:
  // A fresh tree: base/ is what the list is made from, mods/ holds a copy
  // and a new texture, baselink leads to base.
  Outcome RunCase(const Case& c, const DigestSettings& digest) {
    TempDir tree;
    TempDir data;
    const std::string lists = data.Path() + "/";
    tree.WriteFile("base/a.dds", "abc");
    tree.WriteFile("base/sub/b.dds", "a");
    tree.WriteFile("mods/copy.dds", "abc");
    tree.WriteFile("mods/new.dds", "new");
    fs::create_symlink(tree / "base", tree / "baselink");
    FakeFrontEnd maker;
    MakeNewHashList(maker, tree / "base", lists, digest);
    if (c.withoutRecord) fs::remove(lists + kHashListSourceFileName);
    data.WriteFile("DeleteTextures.txt", "earlier report\r\n");

    Outcome outcome;
    FakeFrontEnd ui;
    try {
      ScanForDuplicates(ui, *c.chosen ? tree / c.chosen : tree.Path(), lists, c.mode, digest);
    } catch (const Exception& e) {
      outcome.error = Relative(e.what(), tree.Path());
    }
    for (const std::string& n : ui.notices) outcome.notices.push_back(Relative(n, tree.Path()));
    for (const std::string& w : ui.warnings) outcome.warnings.push_back(Relative(w, tree.Path()));
    outcome.report = Relative(ReadWholeFile(lists + "DeleteTextures.txt"), tree.Path());
    for (const auto& entry : fs::recursive_directory_iterator(tree.Path())) {
      if (entry.path().extension() == ".dds")
        outcome.left.insert(Relative(entry.path().string(), tree.Path()));
    }
    return outcome;
  }
};

TEST_F(OriginalsTest, AMoveRunKeepsTheTexturesTheListWasMadeFromWithOrWithoutTheCache) {
  const std::string kept = "it is one of the textures the hash list was made from";
  const std::set<std::string> all = {"T/base/a.dds", "T/base/sub/b.dds", "T/mods/copy.dds",
                                     "T/mods/new.dds"};
  const std::string refusedSame =
      "Nothing was moved: \"T/base\" is the folder HashList.db was made from, so every texture "
      "in it is one the hash list was made from";
  const struct {
    Case c;
    std::string error;
    std::vector<std::string> warnings;
    std::string report;
    std::set<std::string> left;
  } cases[] = {
      {{"the folder itself", "base"}, refusedSame, {}, "earlier report\r\n", all},
      {{"a folder inside it", "base/sub"},
       "Nothing was moved: \"T/base/sub\" lies inside \"T/base\", the folder HashList.db was made "
       "from, so every texture in it is one the hash list was made from",
       {},
       "earlier report\r\n",
       all},
      {{"a link to it", "baselink"},
       "Nothing was moved: \"T/baselink\" is the folder HashList.db was made from, so every "
       "texture in it is one the hash list was made from",
       {},
       "earlier report\r\n",
       all},
      {{"a folder that holds it", ""},
       "",
       {"2 of 3 duplicates lie inside \"T/base\", the folder HashList.db was made from: they are "
        "originals, which a move run keeps.\n2 of 3 duplicates stayed in place; the first, "
        "\"T/base/a.dds\": " +
        kept + ". DeleteTextures.txt lists all duplicates."},
       "T/base/a.dds\r\nT/base/sub/b.dds\r\nT/mods/copy.dds\r\n",
       {"T/base/a.dds", "T/base/sub/b.dds", "T/mods/new.dds"}},
      {{"a folder beside it", "mods"},
       "",
       {},
       "T/mods/copy.dds\r\n",
       {"T/base/a.dds", "T/base/sub/b.dds", "T/mods/new.dds"}},
      {{"a test run over a folder that holds it", "", ScanMode::Test},
       "",
       {"2 of 3 duplicates lie inside \"T/base\", the folder HashList.db was made from: they are "
        "originals, which a move run keeps."},
       "T/base/a.dds\r\nT/base/sub/b.dds\r\nT/mods/copy.dds\r\n",
       all},
      {{"a list without the record", "base", ScanMode::Move, true},
       "",
       {},
       "T/base/a.dds\r\nT/base/sub/b.dds\r\n",
       {"T/mods/copy.dds", "T/mods/new.dds"}},
  };
  for (const auto& expected : cases) {
    SCOPED_TRACE(expected.c.what);
    DigestSettings cached;
    TempDir cacheHome;
    cached.cacheFolder = cacheHome / "morvalin";
    // Far enough ahead that the files just written count as settled.
    cached.cacheClock = [] {
      return std::chrono::duration_cast<std::chrono::nanoseconds>(
                 std::chrono::system_clock::now().time_since_epoch())
                 .count() +
             10'000'000'000;
    };
    const Outcome reading = RunCase(expected.c, DigestSettings());
    EXPECT_EQ(reading.error, expected.error);
    EXPECT_EQ(reading.warnings, expected.warnings);
    EXPECT_EQ(reading.report, expected.report);
    EXPECT_EQ(reading.left, expected.left);
    EXPECT_EQ(reading.notices.size(), expected.error.empty() ? 1u : 0u);
    EXPECT_EQ(RunCase(expected.c, cached), reading) << "the cache changed the outcome";
  }
}

// The record names the folder by its identity: moved elsewhere since, it
// is still the list's; a damaged record stops a move run before anything
// moves, rather than lift the guard.
TEST_F(OriginalsTest, TheRecordFollowsTheFolderAndADamagedOneStopsTheMove) {
  tree_.WriteFile("base/a.dds", "abc");
  tree_.WriteFile("mods/copy.dds", "abc");
  FakeFrontEnd maker;
  MakeNewHashList(maker, tree_ / "base", ListsFolder(), digest_);
  fs::rename(tree_ / "base", tree_ / "mods/renamed");

  FakeFrontEnd mover;
  ScanForDuplicates(mover, tree_ / "mods", ListsFolder(), ScanMode::Move, digest_);
  EXPECT_TRUE(Exists(tree_ / "mods/renamed/a.dds"));
  EXPECT_FALSE(Exists(tree_ / "mods/copy.dds"));
  ASSERT_EQ(mover.warnings.size(), 1u);
  EXPECT_NE(mover.warnings[0].find("it is one of the textures the hash list was made from"),
            std::string::npos)
      << mover.warnings[0];

  data_.WriteFile(kHashListSourceFileName, "Morvalin hash list source 1\ndevice x\n");
  tree_.WriteFile("mods/again.dds", "abc");
  FakeFrontEnd stopped;
  EXPECT_THROW(ScanForDuplicates(stopped, tree_ / "mods", ListsFolder(), ScanMode::Move, digest_),
               Exception);
  EXPECT_TRUE(Exists(tree_ / "mods/again.dds"));
  EXPECT_TRUE(stopped.notices.empty());
}

// Each new list's record is written before the list, naming the folders of
// the old list and the new one, and only the new one once the list is in
// place: a stop between the two files leaves every original guarded.
TEST_F(OriginalsTest, ARecordWrittenBeforeTheListGuardsBothFoldersUntilTheListIsInPlace) {
  tree_.WriteFile("old/a.dds", "a");
  tree_.WriteFile("new/b.dds", "abc");
  FakeFrontEnd ui;
  MakeNewHashList(ui, tree_ / "old", ListsFolder(), digest_);

  class FailingListSave final : public EnvWrapper {
   public:
    FailingListSave() : EnvWrapper(Env::Default()) {}
    std::unique_ptr<WritableFile> NewWritableFile(const std::string& path) override {
      if (path.ends_with("HashList.db")) throw EFCreateError(path, "Disk full");
      return EnvWrapper::NewWritableFile(path);
    }
  } failing;
  EXPECT_THROW(MakeNewHashList(ui, tree_ / "new", ListsFolder(), digest_, failing), EFCreateError);
  std::vector<std::string> folders;
  for (const HashListSource& s : LoadHashListSources(ListsFolder(), Env::Default()))
    folders.push_back(s.folder);
  EXPECT_EQ(folders, (std::vector<std::string>{tree_ / "old", tree_ / "new"}));

  MakeNewHashList(ui, tree_ / "new", ListsFolder(), digest_);
  folders.clear();
  for (const HashListSource& s : LoadHashListSources(ListsFolder(), Env::Default()))
    folders.push_back(s.folder);
  EXPECT_EQ(folders, std::vector<std::string>{tree_ / "new"});
}

}  // namespace
}  // namespace morvalin
