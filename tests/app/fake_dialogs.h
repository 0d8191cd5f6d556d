// Answers the window's boxes without a user and records what they were asked.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/dialogs.h"

namespace morvalin::app::testing {

class FakeDialogs final : public Dialogs {
 public:
  // What the chooser returns; nothing means the user cancels.
  std::optional<std::string> folderToChoose;

  std::vector<std::string> chooserStarts;
  std::vector<std::string> notices;
  std::vector<std::string> errors;

  std::optional<std::string> ChooseFolder(const std::string& startFolder) override {
    chooserStarts.push_back(startFolder);
    return folderToChoose;
  }
  void ShowNotice(const std::string& text) override { notices.push_back(text); }
  void ShowError(const std::string& text) override { errors.push_back(text); }
};

}  // namespace morvalin::app::testing
