// The commands when the disk fails them part-way, through the Env: a texture
// whose read fails, a list whose replacement is refused, a file the system
// cannot tell about. The command stops or keeps the file with the system's
// own reason, and the old list stays whole.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "command_fixture.h"
#include "commands/duplicate_scan.h"
#include "commands/make_hash_list.h"
#include "commands/texts.h"
#include "platform/errors.h"
#include "support/fault_env.h"

namespace morvalin {
namespace {

using testing::CommandTest;
using testing::DigestingCommandTest;
using testing::FakeFrontEnd;
using testing::FaultEnv;
using testing::kMd5OfAbc;

class EnvFaultTest : public DigestingCommandTest {};
class EnvFaultPlainTest : public CommandTest {};

TEST_P(EnvFaultTest, ATextureWhoseReadFailsPartWayStopsTheListAndKeepsTheOldOne) {
  data_.WriteFile("HashList.db", "old\r\n");
  for (int i = 0; i < 6; ++i)
    tree_.WriteFile(std::to_string(i) + ".dds",
                    std::string(300000 + i, static_cast<char>('a' + i)));
  const std::string failing = tree_ / "3.dds";
  FaultEnv env;
  env.FailReadsAfter(failing, 100000);
  FakeFrontEnd ui;
  try {
    MakeNewHashList(ui, tree_.Path(), ListsFolder(), digest_, env);
    FAIL() << "a texture that could not be read gave a hash list";
  } catch (const EReadError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot read file \"" + failing + "\". Input/output error");
  }
  EXPECT_EQ(HashListText(), "old\r\n");
  EXPECT_TRUE(ui.notices.empty());
}

MORVALIN_FOR_EACH_DIGEST_SETTING(EnvFaultTest);

TEST_F(EnvFaultPlainTest, AHashListWhoseReplacementIsRefusedStaysAsItWas) {
  data_.WriteFile("HashList.db", "old\r\n");
  tree_.WriteFile("a.dds", "abc");
  FaultEnv env;
  env.FailCommit(EXDEV);
  FakeFrontEnd ui;
  try {
    MakeNewHashList(ui, tree_.Path(), ListsFolder(), digest_, env);
    FAIL() << "a refused replacement was reported as done";
  } catch (const EFCreateError& e) {
    // The record of the list's folder is put in place first, and is the
    // first replacement refused.
    EXPECT_EQ(std::string(e.what()), "Cannot create file \"" + ListsFolder() +
                                         "HashList.source\". Invalid cross-device link");
  }
  EXPECT_EQ(HashListText(), "old\r\n");
  EXPECT_TRUE(ui.statusTexts.empty());
  EXPECT_TRUE(ui.notices.empty());
}

// The system could not say whether the duplicate is still there (a name too
// long for it, say): it stays, and the user hears the system's reason, not
// that it is gone.
TEST_F(EnvFaultPlainTest, ADuplicateTheSystemCannotTellAboutStaysWithTheSystemsReason) {
  data_.WriteFile("HashList.db", std::string(kMd5OfAbc) + "\r\n");
  const std::string duplicate = tree_.WriteFile("copy.dds", "abc");
  class CannotTell final : public EnvWrapper {
   public:
    explicit CannotTell(std::string path) : EnvWrapper(Env::Default()), path_(std::move(path)) {}
    FileExistence FileExistsFollowingLinks(const std::string& path) override {
      if (path == path_) return {false, SystemFailure::Of(ENAMETOOLONG)};
      return EnvWrapper::FileExistsFollowingLinks(path);
    }

   private:
    std::string path_;
  } env(duplicate);
  FakeFrontEnd ui;
  ScanForDuplicates(ui, tree_.Path(), ListsFolder(), ScanMode::Move, digest_, env);
  EXPECT_TRUE(Exists(duplicate));
  ASSERT_EQ(ui.warnings.size(), 1u);
  EXPECT_NE(ui.warnings[0].find("File name too long"), std::string::npos) << ui.warnings[0];
  EXPECT_EQ(ui.warnings[0].find(kNoFileReason), std::string::npos) << ui.warnings[0];
}

}  // namespace
}  // namespace morvalin
