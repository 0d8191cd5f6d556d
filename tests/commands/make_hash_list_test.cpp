/*
 * Tests the command that digests every texture below a tree and saves each distinct digest,
 * sorted, as HashList.db in the lists folder. Each test builds files in tree_ and data_, runs
 * MakeNewHashList with a FakeFrontEnd that records status texts, notices and warnings, then checks
 * the saved text and what the user was told. Failing runs must leave the old list as it was and
 * show nothing. EnvWrapper subclasses change single calls of the default Env: one folder cannot be
 * listed, or the trash and a copy are refused.
 */
#include "commands/make_hash_list.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <optional>

#include "command_fixture.h"
#include "platform/env.h"
#include "platform/errors.h"

namespace morvalin {
namespace {

using testing::DigestingCommandTest;
using testing::FakeFrontEnd;
using testing::kMd5OfA;
using testing::kMd5OfAbc;
using testing::kMd5OfDigest;
using testing::ReadWholeFile;

// What digesting decides (each digest, the first file that fails) is tried
// in every way of digesting, the rest in two.
class MakeHashListTest : public DigestingCommandTest {};
class MakeHashListDigestingTest : public MakeHashListTest {};

TEST_P(MakeHashListDigestingTest, SavesEachDistinctDigestOnceSortedAndCountsThem) {
  tree_.WriteFile("one.dds", "abc");
  tree_.WriteFile("Sub/copy.DDS", "abc");
  tree_.WriteFile("Sub/Deep/a.dds", "a");
  tree_.WriteFile("Sub/md.dds", "message digest");
  tree_.WriteFile("Sub/skip.dds.bak", "not a texture");
  tree_.WriteFile(".hidden/in-dot-folder.dds", "hidden content");

  FakeFrontEnd ui;
  MakeNewHashList(ui, tree_.Path(), ListsFolder(), digest_);

  EXPECT_EQ(HashListText(),
            std::string(kMd5OfA) + "\r\n" + kMd5OfAbc + "\r\n" + kMd5OfDigest + "\r\n");
  EXPECT_EQ(ui.statusTexts, std::vector<std::string>{"Current hash list: 3 records"});
  EXPECT_EQ(ui.notices, std::vector<std::string>{"Done! HashList.db was created"});
}

// The old records are not merged in; only the new tree's one digest remains, so the count drops to
// 1.
TEST_P(MakeHashListTest, SecondRunReplacesTheWholeList) {
  data_.WriteFile("HashList.db", std::string(kMd5OfA) + "\r\n" + kMd5OfDigest + "\r\n");
  tree_.WriteFile("only.dds", "abc");
  FakeFrontEnd ui;
  MakeNewHashList(ui, tree_.Path(), ListsFolder(), digest_);
  EXPECT_EQ(HashListText(), std::string(kMd5OfAbc) + "\r\n");
  EXPECT_EQ(ui.statusTexts, std::vector<std::string>{"Current hash list: 1 records"});
}

// The list file is still created with no records, and the notice still comes.
TEST_P(MakeHashListTest, TreeWithoutTexturesGivesEmptyListAndStillNotifies) {
  tree_.WriteFile("readme.txt", "no textures here");
  FakeFrontEnd ui;
  MakeNewHashList(ui, tree_.Path(), ListsFolder(), digest_);
  EXPECT_TRUE(Exists(HashListPath()));
  EXPECT_EQ(HashListText(), "");
  EXPECT_EQ(ui.statusTexts, std::vector<std::string>{"Current hash list: 0 records"});
  EXPECT_EQ(ui.notices.size(), 1u);
}

// The broken link fails when it is opened; the system's reason may vary, so rfind(...,0)==0 checks
// only that the message starts with the path part.
TEST_P(MakeHashListDigestingTest, UnreadableTextureStopsAndKeepsTheOldList) {
  data_.WriteFile("HashList.db", "old\r\n");
  tree_.WriteFile("a.dds", "a");
  std::filesystem::create_symlink(tree_ / "missing-target", tree_ / "broken.dds");
  FakeFrontEnd ui;
  try {
    MakeNewHashList(ui, tree_.Path(), ListsFolder(), digest_);
    FAIL() << "a texture that cannot be opened did not stop the command";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(
        std::string(e.what()).rfind("Cannot open file \"" + (tree_ / "broken.dds") + "\". ", 0), 0u)
        << e.what();
  }
  // The old list is untouched, and no status text shows, so the count is only set after a
  // successful save.
  EXPECT_EQ(HashListText(), "old\r\n");
  EXPECT_TRUE(ui.statusTexts.empty());
  EXPECT_TRUE(ui.notices.empty());
}

// A read-only list refuses creation: the command throws, and the old content and the front end
// stay as they were.
TEST_P(MakeHashListTest, UnwritableHashListKeepsOldFileAndShowsNothing) {
  const std::string old = std::string(kMd5OfA) + "\r\n";
  data_.WriteFile("HashList.db", old);
  std::filesystem::permissions(HashListPath(), std::filesystem::perms::owner_read);
  tree_.WriteFile("b.dds", "abc");
  FakeFrontEnd ui;
  EXPECT_THROW(MakeNewHashList(ui, tree_.Path(), ListsFolder(), digest_), EFCreateError);
  EXPECT_EQ(HashListText(), old);
  EXPECT_TRUE(ui.statusTexts.empty());
  EXPECT_TRUE(ui.notices.empty());
}

// A hash list that cannot be saved is reported before the first texture is
// read (the broken link would stop the digest with an open error).
TEST_P(MakeHashListTest, UnwritableHashListIsReportedBeforeTheDigest) {
  // The error is the create error for the folder, not the open error broken.dds would give, so the
  // target is checked before any texture is read.
  tree_.WriteFile("a.dds", "a");
  std::filesystem::create_symlink(tree_ / "missing-target", tree_ / "broken.dds");
  data_.MakeDir("HashList.db");
  FakeFrontEnd ui;
  try {
    MakeNewHashList(ui, tree_.Path(), ListsFolder(), digest_);
    FAIL() << "the command went through";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Cannot create file \"" + HashListPath() + "\". Is a directory");
  }
  // The folder in the list's place is left as it was.
  EXPECT_TRUE(std::filesystem::is_directory(HashListPath()));
  EXPECT_TRUE(ui.notices.empty());
}

// The real file system, but one folder that cannot be listed.
class UnlistableFolder final : public EnvWrapper {
 public:
  // The slash is added so that the comparison in FindFirst matches the folder string as the search
  // passes it.
  explicit UnlistableFolder(std::string folder)
      : EnvWrapper(Env::Default()), folder_(std::move(folder) + "/") {}
  int FindFirst(TDirectorySearch& listing, const std::string& folder, const std::string& mask,
                uint32_t attrMask, TSearchRec& rec) override {
    // Refusing only this folder with EACCES lets the scan pass it over, giving "Permission denied"
    // in the warning.
    if (folder == folder_) return EACCES;
    return EnvWrapper::FindFirst(listing, folder, mask, attrMask, rec);
  }

 private:
  std::string folder_;
};

// Folders passed over reach the user in a warning after the notice, which
// also says when the new list is shorter than the one it replaced.
TEST_P(MakeHashListTest, FoldersPassedOverAreToldAfterTheNotice) {
  tree_.WriteFile("a.dds", "a");
  tree_.WriteFile("locked/abc.dds", "abc");
  tree_.WriteFile("locked/md.dds", "message digest");
  const std::string passedOver =
      "1 folder was passed over; the first, \"" + (tree_ / "locked") + "\": Permission denied.";
  struct Case {
    const char* what;
    std::optional<std::string> before;
    std::string warning;
  };
  // Only a longer previous list (3 records against the new 1) adds the sentence about the shrink;
  // an equal count or no list leaves the plain passed-over text.
  const Case cases[] = {
      {"a longer list replaced",
       std::string(kMd5OfA) + "\r\n" + kMd5OfAbc + "\r\n" + kMd5OfDigest + "\r\n",
       passedOver + " HashList.db now holds 1 records; it held 3 before."},
      {"a list as long", std::string(kMd5OfDigest) + "\r\n", passedOver},
      {"no list before", std::nullopt, passedOver},
  };
  for (const Case& c : cases) {
    // Removed each round so that the "no list before" case really starts without one.
    std::filesystem::remove(HashListPath());
    if (c.before) data_.WriteFile("HashList.db", *c.before);
    UnlistableFolder env(tree_ / "locked");
    FakeFrontEnd ui;
    MakeNewHashList(ui, tree_.Path(), ListsFolder(), digest_, env);
    EXPECT_EQ(HashListText(), std::string(kMd5OfA) + "\r\n") << c.what;
    EXPECT_EQ(ui.notices, std::vector<std::string>{"Done! HashList.db was created"}) << c.what;
    EXPECT_EQ(ui.warnings, std::vector<std::string>{c.warning}) << c.what;
    // The single warning is recorded as coming after one notice.
    EXPECT_EQ(ui.warningAfterNotices, std::vector<size_t>{1}) << c.what;
  }
}

// A tree without textures gives an empty list, but a list that held
// records is never lost to it: it goes to the trash before the new one is
// put in place, or, where the trash will not take it, is copied beside it;
// where neither can be done, nothing is replaced. The warning says which.
TEST_P(MakeHashListTest, AnEmptyNewListKeepsThePreviousOneRecoverable) {
  const std::string previous = std::string(kMd5OfA) + "\r\n" + kMd5OfAbc + "\r\n";
  // MoveToTrash always refuses here; refuseCopy also makes creating the ".previous" copy fail, so
  // that neither way of keeping the old list is left.
  class Refusing final : public EnvWrapper {
   public:
    Refusing() : EnvWrapper(Env::Default()) {}
    TrashResult MoveToTrash(const TrashRequest&) override { return {false, "no trash here"}; }
    std::unique_ptr<WritableFile> NewWritableFile(const std::string& path) override {
      if (refuseCopy && path.ends_with(".previous")) throw EFCreateError(path, "Disk full");
      return EnvWrapper::NewWritableFile(path);
    }
    bool refuseCopy = false;
  } refusing;
  const std::string trashed = "No texture was found below \"" + tree_.Path() +
                              "\"; the previous HashList.db, with 2 records, was moved to the "
                              "trash, from where it can be restored.";
  const std::string copied = "No texture was found below \"" + tree_.Path() +
                             "\"; the previous HashList.db, with 2 records, is kept as \"" +
                             HashListPath() +
                             ".previous\" (the trash did not take it: no trash here).";
  // With the trash taking it the old list ends up in the trash; with the trash refusing it is
  // copied to HashList.db.previous.
  for (const bool trashRefuses : {false, true}) {
    SCOPED_TRACE(trashRefuses ? "the trash refuses" : "the trash takes it");
    data_.WriteFile("HashList.db", previous);
    FakeFrontEnd ui;
    MakeNewHashList(ui, tree_.Path(), ListsFolder(), digest_,
                    trashRefuses ? static_cast<Env&>(refusing) : Env::Default());
    EXPECT_EQ(HashListText(), "");
    EXPECT_EQ(ui.statusTexts, std::vector<std::string>{"Current hash list: 0 records"});
    EXPECT_EQ(ui.notices, std::vector<std::string>{"Done! HashList.db was created"});
    EXPECT_EQ(ui.warnings, std::vector<std::string>{trashRefuses ? copied : trashed});
    EXPECT_EQ(ui.warningAfterNotices, std::vector<size_t>{1});
    if (trashRefuses) {
      EXPECT_EQ(ReadWholeFile(HashListPath() + ".previous"), previous);
    } else {
      EXPECT_TRUE(InTrash(HashListPath()));
    }
  }

  // An empty list replacing an empty one has nothing to keep.
  FakeFrontEnd again;
  // The list is now empty, so even with the trash refusing there are no records to keep and no
  // warning.
  MakeNewHashList(again, tree_.Path(), ListsFolder(), digest_, refusing);
  EXPECT_TRUE(again.warnings.empty());

  data_.WriteFile("HashList.db", previous);
  // Trash and copy both refused: the command must throw and leave the 2-record list in place, with
  // nothing shown.
  refusing.refuseCopy = true;
  FakeFrontEnd stopped;
  try {
    MakeNewHashList(stopped, tree_.Path(), ListsFolder(), digest_, refusing);
    FAIL() << "the previous list was replaced with nowhere to keep it";
  } catch (const Exception& e) {
    // Only the start of the message is checked; its tail depends on the refusal.
    EXPECT_EQ(std::string(e.what()).rfind("HashList.db was kept as it was, with 2 records: no "
                                          "texture was found below \"" +
                                              tree_.Path() + "\"",
                                          0),
              0u)
        << e.what();
  }
  EXPECT_EQ(HashListText(), previous);
  EXPECT_TRUE(stopped.notices.empty());
  EXPECT_TRUE(stopped.statusTexts.empty());
}

MORVALIN_FOR_EACH_DIGEST_SETTING(MakeHashListDigestingTest);
MORVALIN_FOR_TWO_DIGEST_SETTINGS(MakeHashListTest);

}  // namespace
}  // namespace morvalin
