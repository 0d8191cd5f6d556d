// One QApplication for all window tests, on the offscreen platform, with the
// trash pointed at a private folder so no test can reach the user's own.

#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>

#include "support/trash_home.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Set before the first window exists, so no test can reach the user's trash.
  const std::string& home = morvalin::testing::UseTemporaryTrash();
  int result = 0;
  {
    QApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    result = RUN_ALL_TESTS();
  }
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
  return result;
}
