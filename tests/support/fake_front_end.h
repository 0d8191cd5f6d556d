// A front end for tests: records what the command showed.
#pragma once

#include <string>
#include <vector>

#include "commands/front_end.h"

namespace morvalin::testing {

class FakeFrontEnd : public FrontEnd {
 public:
  void ShowNotice(const std::string& text) override { notices.push_back(text); }
  void ShowWarning(const std::string& text) override {
    warnings.push_back(text);
    warningAfterNotices.push_back(notices.size());
  }
  void SetStatusText(const std::string& text) override { statusTexts.push_back(text); }

  std::vector<std::string> notices;
  std::vector<std::string> warnings;
  // How many notices had come before each warning.
  std::vector<size_t> warningAfterNotices;
  std::vector<std::string> statusTexts;
};

}  // namespace morvalin::testing
