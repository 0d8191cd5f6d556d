#include "commands/duplicate_scan.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "command_fixture.h"
#include "platform/errors.h"
#include "support/trash_home.h"

namespace morvalin {
namespace {

namespace fs = std::filesystem;
using testing::DigestingCommandTest;
using testing::FakeFrontEnd;
using testing::kMd5OfA;
using testing::kMd5OfAbc;
using testing::kMd5OfDigest;
using testing::ReadWholeFile;
using testing::TrashFolder;

class DuplicateScanTest : public DigestingCommandTest {
 protected:
  // A hash list of "a" and "abc", and a tree with two copies of "abc", one
  // of "a" and one texture that is in no list.
  void SetUp() override {
    data_.WriteFile("HashList.db", std::string(kMd5OfA) + "\r\n" + kMd5OfAbc + "\r\n");
    tree_.WriteFile("Sub/b.dds", "abc");
    tree_.WriteFile("a.DDS", "abc");
    tree_.WriteFile("Sub/Deep/z.dds", "a");
    tree_.WriteFile("unique.dds", "message digest");
  }

  std::string ExpectedReport() const {
    return (tree_ / "a.DDS") + "\r\n" + (tree_ / "Sub/b.dds") + "\r\n" +
           (tree_ / "Sub/Deep/z.dds") + "\r\n";
  }
};
// What digesting decides (each lookup and move in search order, the first
// file that fails) is tried in every way of digesting, the rest in two.
class DuplicateScanDigestingTest : public DuplicateScanTest {};

TEST_P(DuplicateScanDigestingTest, TestRunReportsSortedDuplicatesAndMovesNothing) {
  FakeFrontEnd ui;
  ScanForDuplicates(ui, tree_.Path(), ListsFolder(), ScanMode::Test, digest_);
  // Sorted ignoring case and by the locale: "a.DDS" before "Sub/...".
  EXPECT_EQ(ReportText(), ExpectedReport());
  EXPECT_TRUE(Exists(tree_ / "a.DDS"));
  EXPECT_TRUE(Exists(tree_ / "Sub/b.dds"));
  EXPECT_TRUE(Exists(tree_ / "Sub/Deep/z.dds"));
  EXPECT_EQ(ui.notices, std::vector<std::string>{"Done! DeleteTextures.txt was created"});
  EXPECT_TRUE(ui.statusTexts.empty());
}

TEST_P(DuplicateScanDigestingTest, MoveRunReportsTheSameAndTrashesEachDuplicate) {
  FakeFrontEnd ui;
  ScanForDuplicates(ui, tree_.Path(), ListsFolder(), ScanMode::Move, digest_);
  EXPECT_EQ(ReportText(), ExpectedReport());
  for (const char* moved : {"a.DDS", "Sub/b.dds", "Sub/Deep/z.dds"}) {
    EXPECT_FALSE(Exists(tree_ / moved)) << moved;
    EXPECT_TRUE(InTrash(tree_ / moved)) << moved;
  }
  EXPECT_TRUE(Exists(tree_ / "unique.dds"));
  EXPECT_EQ(ui.notices, std::vector<std::string>{"Done! DeleteTextures.txt was created"});
  EXPECT_TRUE(ui.warnings.empty()) << "nothing is said when every duplicate went";
}

TEST_P(DuplicateScanTest, NameThatIsNotUtf8IsReportedAndTrashedByteForByte) {
  const std::string odd = tree_ / "odd\xff\xfe.dds";
  tree_.WriteFile("odd\xff\xfe.dds", "abc");
  FakeFrontEnd ui;
  ScanForDuplicates(ui, tree_.Path(), ListsFolder(), ScanMode::Move, digest_);
  EXPECT_NE(ReportText().find(odd + "\r\n"), std::string::npos);
  EXPECT_FALSE(Exists(odd));
  EXPECT_TRUE(fs::exists(TrashFolder() + "/files/odd\xff\xfe.dds"));
}

TEST_P(DuplicateScanTest, LineComparisonIgnoresCaseButNotBlanks) {
  // Upper case matches; a trailing blank does not.
  data_.WriteFile("HashList.db",
                  std::string("900150983CD24FB0D6963F7D28E17F72\r\n") + kMd5OfA + " \r\n");
  FakeFrontEnd ui;
  ScanForDuplicates(ui, tree_.Path(), ListsFolder(), ScanMode::Test, digest_);
  EXPECT_EQ(ReportText(), (tree_ / "a.DDS") + "\r\n" + (tree_ / "Sub/b.dds") + "\r\n");
}

TEST_P(DuplicateScanTest, NoDuplicatesGivesEmptyReportAndStillNotifies) {
  data_.WriteFile("HashList.db", std::string(kMd5OfDigest).replace(0, 1, "0") + "\r\n");
  data_.WriteFile("DeleteTextures.txt", "stale report\r\n");
  FakeFrontEnd ui;
  ScanForDuplicates(ui, tree_.Path(), ListsFolder(), ScanMode::Move, digest_);
  EXPECT_TRUE(Exists(ReportPath()));
  EXPECT_EQ(ReportText(), "");
  EXPECT_EQ(ui.notices.size(), 1u);
}

TEST_P(DuplicateScanTest, MissingHashListStopsBeforeAnythingIsMoved) {
  fs::remove(HashListPath());
  FakeFrontEnd ui;
  try {
    ScanForDuplicates(ui, tree_.Path(), ListsFolder(), ScanMode::Move, digest_);
    FAIL() << "scan ran without a hash list";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Cannot open file \"" + HashListPath() + "\". ", 0), 0u);
  }
  EXPECT_FALSE(Exists(ReportPath()));
  EXPECT_TRUE(Exists(tree_ / "a.DDS"));
  EXPECT_TRUE(ui.notices.empty());
}

TEST_P(DuplicateScanDigestingTest, UnreadableTextureStopsWhereItIsAndKeepsEarlierMoves) {
  data_.WriteFile("DeleteTextures.txt", "old\r\n");
  // The top folder's files come before the subfolders' in search order, so the
  // broken link below Sub is reached after a.DDS was moved.
  fs::remove_all(tree_ / "Sub");
  tree_.MakeDir("Sub");
  fs::create_symlink(tree_ / "nowhere", tree_ / "Sub/broken.dds");
  tree_.WriteFile("Sub/Later/after.dds", "abc");
  FakeFrontEnd ui;
  EXPECT_THROW(ScanForDuplicates(ui, tree_.Path(), ListsFolder(), ScanMode::Move, digest_),
               EFOpenError);
  EXPECT_TRUE(InTrash(tree_ / "a.DDS"));
  EXPECT_TRUE(Exists(tree_ / "Sub/Later/after.dds"));
  // The report lists what had gone, so that it can be found.
  EXPECT_EQ(ReportText(), (tree_ / "a.DDS") + "\r\n");
  EXPECT_TRUE(ui.notices.empty());
}

// A report that cannot be saved is reported before any file is read or
// moved, not after the moves it should have listed.
TEST_P(DuplicateScanTest, UnwritableReportFailsBeforeAnythingIsMoved) {
  // Reading this one would stop the command with an open error.
  fs::create_symlink(tree_ / "missing-target", tree_ / "broken.dds");
  const std::string other = data_.WriteFile("elsewhere.txt", "not ours\r\n");
  struct Case {
    const char* what;
    std::function<void()> make;
    const char* reason;
  };
  const Case cases[] = {
      {"read-only file",
       [&] {
         data_.WriteFile("DeleteTextures.txt", "old\r\n");
         fs::permissions(ReportPath(), fs::perms::owner_read);
       },
       "Permission denied"},
      {"folder", [&] { data_.MakeDir("DeleteTextures.txt"); }, "Is a directory"},
      {"FIFO", [&] { ASSERT_EQ(mkfifo(ReportPath().c_str(), 0644), 0); }, "Not a regular file"},
      {"link to a folder", [&] { fs::create_directory_symlink(data_.Path(), ReportPath()); },
       "Is a directory"},
  };
  for (const Case& c : cases) {
    c.make();
    FakeFrontEnd ui;
    try {
      ScanForDuplicates(ui, tree_.Path(), ListsFolder(), ScanMode::Move, digest_);
      ADD_FAILURE() << c.what << ": the scan went through";
    } catch (const EFCreateError& e) {
      EXPECT_EQ(std::string(e.what()), "Cannot create file \"" + ReportPath() + "\". " + c.reason)
          << c.what;
    }
    EXPECT_FALSE(InTrash(tree_ / "a.DDS")) << c.what;
    EXPECT_TRUE(Exists(tree_ / "a.DDS")) << c.what;
    EXPECT_TRUE(ui.notices.empty()) << c.what;
    EXPECT_EQ(ReadWholeFile(other), "not ours\r\n");
    std::error_code ec;
    fs::permissions(ReportPath(), fs::perms::owner_all, ec);
    fs::remove(ReportPath());
  }
}

TEST_P(DuplicateScanTest, FileTheTrashRefusesStaysAndIsStillListed) {
  // A plain file where the trash folder should be makes every move fail.
  const testing::TrashReplacedByAFile refusingTrash;
  FakeFrontEnd ui;
  ScanForDuplicates(ui, tree_.Path(), ListsFolder(), ScanMode::Move, digest_);
  EXPECT_EQ(ReportText(), ExpectedReport());
  EXPECT_TRUE(Exists(tree_ / "a.DDS"));
  EXPECT_TRUE(Exists(tree_ / "Sub/Deep/z.dds"));
}

MORVALIN_FOR_EACH_DIGEST_SETTING(DuplicateScanDigestingTest);
MORVALIN_FOR_TWO_DIGEST_SETTINGS(DuplicateScanTest);

}  // namespace
}  // namespace morvalin
