#include "app/dialogs.h"

#include "app/MyOver.h"
#include "app/error_box.h"
#include "app/folder_chooser.h"

namespace morvalin::app {

std::optional<std::string> ModalDialogs::ChooseFolder(const std::string& startFolder) {
  return ChooseExistingFolder(startFolder);
}

void ModalDialogs::ShowNotice(const std::string& text) { ::ShowNotice(text); }

void ModalDialogs::ShowError(const std::string& text) { ShowErrorBox(text); }

}  // namespace morvalin::app
