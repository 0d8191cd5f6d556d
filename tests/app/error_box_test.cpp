// What escapes a handler reaches the error box exactly once, with a full stop
// appended unless the message already ends in a character at or below it.

#include "app/error_box.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "fake_dialogs.h"
#include "platform/errors.h"

namespace {

using morvalin::app::RunReportingErrors;
using morvalin::app::testing::FakeDialogs;

TEST(ErrorBoxTest, AppendsAFullStopOnlyAfterACharacterAboveIt) {
  const struct {
    const char* message;
    const char* shown;
  } cases[] = {
      {"abc", "abc."},
      {"abc.", "abc."},
      {"abc!", "abc!"},
      {"x)", "x)"},
      {"abc ", "abc "},
      {"path/", "path/."},        // '/' is 47, just above the full stop
      {"\xc3\xa9", "\xc3\xa9."},  // é
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    FakeDialogs dialogs;
    RunReportingErrors(dialogs, [&] { throw std::runtime_error(c.message); });
    EXPECT_EQ(dialogs.errors, std::vector<std::string>{c.shown});
  }
}

TEST(ErrorBoxTest, ShowsTheMessageOfEveryKindOfFailure) {
  FakeDialogs dialogs;
  RunReportingErrors(
      dialogs, [] { throw morvalin::EFOpenError("/x/HashList.db", "No such file or directory"); });
  RunReportingErrors(dialogs, [] { throw morvalin::EWriteError(); });
  RunReportingErrors(dialogs, [] { throw 42; });  // not a std::exception: still caught

  ASSERT_EQ(dialogs.errors.size(), 3u);
  EXPECT_EQ(dialogs.errors[0], "Cannot open file \"/x/HashList.db\". No such file or directory.");
  EXPECT_EQ(dialogs.errors[1], "Stream write error.");
  EXPECT_FALSE(dialogs.errors[2].empty());
}

TEST(ErrorBoxTest, ACancelledCommandIsAQuietStop) {
  FakeDialogs dialogs;
  RunReportingErrors(dialogs, [] { throw morvalin::ECancelled(); });
  EXPECT_TRUE(dialogs.errors.empty());
}

TEST(ErrorBoxTest, AHandlerThatSucceedsShowsNothing) {
  FakeDialogs dialogs;
  bool ran = false;
  RunReportingErrors(dialogs, [&] { ran = true; });
  EXPECT_TRUE(ran);
  EXPECT_TRUE(dialogs.errors.empty());
}

}  // namespace
