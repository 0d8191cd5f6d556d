// What escapes a handler reaches the error box exactly once, in the words
// every front end uses; a cancel that changed nothing shows none.

#include "app/error_box.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "commands/texts.h"
#include "fake_dialogs.h"
#include "platform/errors.h"

namespace {

using morvalin::app::RunReportingErrors;
using morvalin::app::testing::FakeDialogs;

TEST(ErrorBoxTest, ShowsTheMessageOfEveryKindOfFailure) {
  FakeDialogs dialogs;
  RunReportingErrors(
      dialogs, [] { throw morvalin::EFOpenError("/x/HashList.db", "No such file or directory"); });
  RunReportingErrors(dialogs, [] { throw morvalin::EWriteError(); });
  RunReportingErrors(dialogs, [] { throw std::bad_alloc(); });
  RunReportingErrors(dialogs, [] { throw 42; });  // not a std::exception: still caught

  EXPECT_EQ(dialogs.errors, (std::vector<std::string>{
                                "Cannot open file \"/x/HashList.db\". No such file or directory.",
                                "Stream write error.", "Out of memory.", "Unknown error."}));
}

// A cancel is the user's own act: never the error box; a warning where it
// had moved files.
TEST(ErrorBoxTest, ACancelledCommandIsAQuietStopUnlessItHadMovedFiles) {
  FakeDialogs dialogs;
  RunReportingErrors(dialogs, [] { throw morvalin::ECancelled(); });
  EXPECT_TRUE(dialogs.errors.empty());
  EXPECT_TRUE(dialogs.warnings.empty());

  RunReportingErrors(dialogs, [] {
    morvalin::ECancelled cancelled;
    cancelled.AddNote(morvalin::MovedBeforeStopText(2));
    throw cancelled;
  });
  EXPECT_TRUE(dialogs.errors.empty()) << dialogs.errors[0];
  EXPECT_EQ(dialogs.warnings,
            std::vector<std::string>{"Cancelled. 2 files had already gone to the trash."});
}

TEST(ErrorBoxTest, AHandlerThatSucceedsShowsNothing) {
  FakeDialogs dialogs;
  bool ran = false;
  RunReportingErrors(dialogs, [&] { ran = true; });
  EXPECT_TRUE(ran);
  EXPECT_TRUE(dialogs.errors.empty());
}

}  // namespace
