// List files when the disk or the memory fails them: a save that fails at
// any step keeps the old file whole and leaves nothing behind; a load that
// fails says why and keeps the list.
#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "store/string_list.h"
#include "support/fault_env.h"
#include "support/temp_dir.h"

namespace morvalin {
namespace {

using testing::FaultEnv;
using testing::ReadWholeFile;
using testing::TempDir;
using Lines = std::vector<std::string>;

size_t EntriesIn(const std::string& folder) {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++count;
  return count;
}

struct SaveFault {
  const char* name;
  std::function<void(FaultEnv&)> arrange;
  std::string reason;  // the message after the file's name
  bool createError;    // EFCreateError rather than EWriteError
};

void PrintTo(const SaveFault& c, std::ostream* os) { *os << c.name; }

class SaveFaultTest : public ::testing::TestWithParam<SaveFault> {};

TEST_P(SaveFaultTest, KeepsTheOldFileWholeAndLeavesNothingBehind) {
  TempDir dir;
  const std::string path = dir.WriteFile("HashList.db", "old list\r\n");
  FaultEnv env;
  GetParam().arrange(env);
  TStringList list;
  for (int i = 0; i < 1000; ++i) list.Add("900150983cd24fb0d6963f7d28e17f72");
  std::string message;
  try {
    list.SaveToFile(path, env);
    FAIL() << "the save reported success";
  } catch (const EFCreateError& e) {
    EXPECT_TRUE(GetParam().createError) << e.what();
    message = e.what();
  } catch (const EWriteError& e) {
    EXPECT_FALSE(GetParam().createError) << e.what();
    message = e.what();
  }
  const std::string prefix =
      GetParam().createError ? "Cannot create file \"" : "Stream write error in file \"";
  EXPECT_EQ(message, prefix + path + "\". " + GetParam().reason);
  EXPECT_EQ(ReadWholeFile(path), "old list\r\n");
  EXPECT_EQ(EntriesIn(dir.Path()), 1u) << "the new content was left beside the old";
}

INSTANTIATE_TEST_SUITE_P(
    EveryStep, SaveFaultTest,
    ::testing::Values(SaveFault{"disk full at the first write",
                                [](FaultEnv& env) { env.FailWritesAfter(0, ENOSPC); },
                                "No space left on device", false},
                      SaveFault{"file too large part-way",
                                [](FaultEnv& env) { env.FailWritesAfter(4096, EFBIG); },
                                "File too large", false},
                      SaveFault{"flush to the disk fails", [](FaultEnv& env) { env.FailSync(EIO); },
                                "Input/output error", false},
                      SaveFault{"rename over the old file refused",
                                [](FaultEnv& env) { env.FailCommit(EACCES); }, "Permission denied",
                                true}),
    [](const auto& param) {
      std::string name;
      for (const char* c = param.param.name; *c != 0; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      return name;
    });

// A list file larger than the memory the process may take: the message says
// so in words and names the file, not the library's "std::bad_alloc".
TEST(LoadFaults, FileLargerThanMemoryIsReportedInWords) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer stops the program at an allocation this large";
#else
  // What the open file says of its size; no disk and no memory is used.
  constexpr int64_t kSize = int64_t{1} << 50;
  class HugeFileEnv final : public EnvWrapper {
   public:
    HugeFileEnv() : EnvWrapper(Env::Default()) {}
    std::unique_ptr<ReadableFile> NewReadableFile(const std::string& path) override {
      struct Huge final : ReadableFileWrapper {
        using ReadableFileWrapper::ReadableFileWrapper;
        int64_t Size() const override { return kSize; }
      };
      return std::make_unique<Huge>(EnvWrapper::NewReadableFile(path));
    }
  } env;
  TempDir dir;
  const std::string path = dir.WriteFile("HashList.db", "");
  TStringList list;
  list.Add("kept");
  std::string message;
  try {
    list.LoadFromFile(path, env);
  } catch (const EOutOfMemory& e) {
    message = e.what();
  }
  EXPECT_EQ(message,
            "Out of memory reading file \"" + path + "\" (" + std::to_string(kSize) + " bytes)");
  EXPECT_EQ(list.Lines(), Lines{"kept"});
#endif
}

TEST(LoadFaults, AReadThatFailsKeepsTheListAndSaysWhy) {
  TempDir dir;
  const std::string path = dir.WriteFile("HashList.db", "a\r\nb\r\n");
  FaultEnv env;
  env.FailReadsAfter(path, 0);
  TStringList list;
  list.Add("kept");
  try {
    list.LoadFromFile(path, env);
    FAIL() << "a failed read gave a list";
  } catch (const EReadError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot read file \"" + path + "\". Input/output error");
  }
  EXPECT_EQ(list.Lines(), Lines{"kept"});
}

// Bytes a short read does not deliver count as NUL, which ends the text.
TEST(LoadFaults, AFileCutShortWhileReadEndsWhereItsBytesEnd) {
  TempDir dir;
  const std::string path = dir.WriteFile("HashList.db", "a\r\nb\r\nc\r\n");
  FaultEnv env;
  env.ShrinkAfter(path, 3);
  TStringList list;
  list.LoadFromFile(path, env);
  EXPECT_EQ(list.Lines(), Lines{"a"});
}

}  // namespace
}  // namespace morvalin
