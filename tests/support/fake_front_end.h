// A front end for tests: answers the folder choice from a script and records
// what the command showed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "commands/front_end.h"

namespace morvalin::testing {

class FakeFrontEnd : public FrontEnd {
 public:
  explicit FakeFrontEnd(std::optional<std::string> folder) : folder_(std::move(folder)) {}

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
