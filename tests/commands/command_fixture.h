// A program folder and a texture tree for command tests, with contents whose
// MD5 digests are well known.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "commands/digest_settings.h"
#include "commands/front_end.h"
#include "platform/env.h"
#include "support/fake_front_end.h"
#include "support/temp_dir.h"
#include "support/trash_home.h"

namespace morvalin::testing {

inline constexpr const char* kMd5OfA = "0cc175b9c0f1b6a831c399e269772661";       // "a"
inline constexpr const char* kMd5OfAbc = "900150983cd24fb0d6963f7d28e17f72";     // "abc"
inline constexpr const char* kMd5OfDigest = "f96b697d7cb7938d525a2f31aaf161d0";  // "message digest"

// The real file system and trash; once the trash has taken `moves` files,
// runs `then`, or asks the command to stop when there is none: a cancel at
// a moment of the test's choosing, between two files.
class CancelAfterMoves final : public EnvWrapper {
 public:
  CancelAfterMoves(FrontEnd& ui, int moves, std::function<void()> then = nullptr)
      : EnvWrapper(Env::Default()), ui_(ui), moves_(moves), then_(std::move(then)) {}
  TrashResult MoveToTrash(const TrashRequest& request) override {
    TrashResult result = EnvWrapper::MoveToTrash(request);
    if (--moves_ == 0) {
      if (then_) {
        then_();
      } else {
        ui_.Monitor().RequestCancel();
      }
    }
    return result;
  }

 private:
  FrontEnd& ui_;
  int moves_;
  std::function<void()> then_;
};

class CommandTest : public ::testing::Test {
 protected:
  // The folder of the hash list and the report, ending in the separator.
  std::string ListsFolder() const { return data_.Path() + "/"; }
  std::string HashListPath() const { return ListsFolder() + "HashList.db"; }
  std::string ReportPath() const { return ListsFolder() + "DeleteTextures.txt"; }
  std::string HashListText() const { return ReadWholeFile(HashListPath()); }
  std::string ReportText() const { return ReadWholeFile(ReportPath()); }
  bool Exists(const std::string& path) const {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
  }
  // Some entry of the trash remembers `original` as where it came from (the
  // trash may have renamed it when an earlier test trashed the same name).
  static bool InTrash(const std::string& original) {
    std::error_code ec;
    const std::string trash = TrashFolder();
    for (const auto& entry : std::filesystem::directory_iterator(trash + "/info", ec)) {
      const std::string info = ReadWholeFile(entry.path().string());
      const std::string name = entry.path().stem().string();
      if (info.find("\nPath=" + original + "\n") != std::string::npos &&
          std::filesystem::exists(std::filesystem::symlink_status(trash + "/files/" + name, ec))) {
        return true;
      }
    }
    return false;
  }

  TempDir data_;
  TempDir tree_;
  // How the commands of this test digest; the defaults unless the test
  // runs once for each way.
  DigestSettings digest_;
};

// Every kernel family this processor has, each by its widest kernel (which
// hands over to the narrower ones as its lanes empty), at 1, 2 and 8 workers,
// reading one file after another (a rotating disk) and many at once.
struct KernelFamily {
  Md5Kernel widest;
  const char* name;
};
inline constexpr KernelFamily kKernelFamilies[] = {{Md5Kernel::OneStream, "OneStream"},
                                                   {Md5Kernel::Avx2x16, "Avx2"},
                                                   {Md5Kernel::Avx512x32, "Avx512"}};

inline DigestSettings Digesting(unsigned workers, Md5Kernel kernel, DiskKind disk) {
  DigestSettings settings;
  settings.workers = workers;
  settings.kernel = kernel;
  settings.disk = disk;
  return settings;
}

inline std::vector<DigestSettings> EveryWayOfDigesting() {
  std::vector<DigestSettings> settings;
  for (const KernelFamily& family : kKernelFamilies) {
    if (!Md5KernelSupported(family.widest)) continue;
    for (const unsigned workers : {1u, 2u, 8u}) {
      for (const DiskKind disk : {DiskKind::Rotational, DiskKind::SolidState}) {
        settings.push_back(Digesting(workers, family.widest, disk));
      }
    }
  }
  return settings;
}

// For what digesting cannot change (links, the trash, the report, what is
// shown): one file after another with the one-stream kernel and one worker,
// and many files at once with the widest kernel and eight workers, so that
// both readers and both ends of the worker counts are still seen.
inline std::vector<DigestSettings> TwoWaysOfDigesting() {
  Md5Kernel widest = Md5Kernel::OneStream;
  for (const KernelFamily& family : kKernelFamilies) {
    if (Md5KernelSupported(family.widest)) widest = family.widest;
  }
  return {Digesting(1, Md5Kernel::OneStream, DiskKind::Rotational),
          Digesting(8, widest, DiskKind::SolidState)};
}

}  // namespace morvalin::testing

namespace morvalin {

// Test names and failure messages name the way of digesting.
inline void PrintTo(const DigestSettings& setting, std::ostream* out) {
  *out << Md5KernelName(*setting.kernel) << ", " << setting.workers << " workers, "
       << (setting.disk == DiskKind::Rotational ? "one file after another" : "many files at once");
}

}  // namespace morvalin

namespace morvalin::testing {

inline std::string DigestSettingName(const ::testing::TestParamInfo<DigestSettings>& info) {
  std::string family;
  for (const KernelFamily& known : kKernelFamilies) {
    if (known.widest == info.param.kernel) family = known.name;
  }
  return family + "_" + std::to_string(info.param.workers) + "Workers_" +
         (info.param.disk == DiskKind::Rotational ? "Hdd" : "Ssd");
}

// A command test that runs once for each way of digesting given to it.
class DigestingCommandTest : public CommandTest,
                             public ::testing::WithParamInterface<DigestSettings> {
 protected:
  DigestingCommandTest() { digest_ = GetParam(); }
};

// Every kernel x 1, 2, 8 workers x both reading orders: for what digesting
// can change (the results and their order, the first file that fails, a
// cancel).
#define MORVALIN_FOR_EACH_DIGEST_SETTING(Suite)                                             \
  INSTANTIATE_TEST_SUITE_P(Digests, Suite,                                                  \
                           ::testing::ValuesIn(::morvalin::testing::EveryWayOfDigesting()), \
                           ::morvalin::testing::DigestSettingName)

// The two ways of TwoWaysOfDigesting: for the rest.
#define MORVALIN_FOR_TWO_DIGEST_SETTINGS(Suite)                                            \
  INSTANTIATE_TEST_SUITE_P(TwoDigests, Suite,                                              \
                           ::testing::ValuesIn(::morvalin::testing::TwoWaysOfDigesting()), \
                           ::morvalin::testing::DigestSettingName)

}  // namespace morvalin::testing
