// Test main that keeps every test away from the user's real trash.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/trash_home.h"

int main(int argc, char** argv) {
  const std::string& home = morvalin::testing::UseTemporaryTrash();
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
  return result;
}
