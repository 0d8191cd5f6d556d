// A front end for tests: answers the folder choice from a script and records
// what the command showed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "commands/front_end.h"
#include "scan/batch/multi_md5.h"

namespace morvalin::testing {

// How the fake front ends created from now on have their commands digest:
// a kernel, a worker count and the disk kind that sets the reading order.
// The command tests run once for each.
struct DigestSetting {
  Md5Kernel kernel;
  unsigned workers;
  DiskKind disk;
};

class FakeFrontEnd : public FrontEnd {
 public:
  explicit FakeFrontEnd(std::optional<std::string> folder) : folder_(std::move(folder)) {
    if (digestSetting) {
      digestKernel = digestSetting->kernel;
      digestWorkers = digestSetting->workers;
      diskKind = digestSetting->disk;
    }
  }

  // Nothing: the commands choose, as for the user.
  static inline std::optional<DigestSetting> digestSetting;

  std::optional<std::string> ChooseFolder(const std::string& startFolder) override {
    chooserStarts.push_back(startFolder);
    return folder_;
  }
  void ShowNotice(const std::string& text) override { notices.push_back(text); }
  void ShowWarning(const std::string& text) override {
    warnings.push_back(text);
    warningAfterNotices.push_back(notices.size());
  }
  void SetStatusText(const std::string& text) override { statusTexts.push_back(text); }

  std::vector<std::string> chooserStarts;
  std::vector<std::string> notices;
  std::vector<std::string> warnings;
  // How many notices had come before each warning.
  std::vector<size_t> warningAfterNotices;
  std::vector<std::string> statusTexts;

 private:
  std::optional<std::string> folder_;
};

}  // namespace morvalin::testing
