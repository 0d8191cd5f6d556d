/*
 * Checks how a CommandShortfalls becomes a single warning text and how ShowNoticeAndShortfalls
 * shows it after the notice. Each Shortfall counts its paths and keeps the first with its reason;
 * the warning names the counts and those first reasons, and is empty when nothing fell short.
 */
#include "commands/shortfalls.h"

#include <gtest/gtest.h>

#include "support/fake_front_end.h"

namespace morvalin {
namespace {

TEST(ShortfallsTest, OneWarningNamesTheCountsAndTheFirstReasons) {
  // Only the first Add sets the path and reason the warning names; the later ones raise the count
  // under a reason that no expected text contains.
  const auto stayed = [](int64_t count, const std::string& path, const std::string& reason) {
    Shortfall s;
    s.Add(path, reason);
    for (int64_t i = 1; i < count; ++i) s.Add("/later/" + std::to_string(i), "a later reason");
    return s;
  };
  struct Case {
    const char* what;
    // Given in order as folders passed over, the number of duplicates, duplicates that stayed, and
    // names with a line break; in the fourth case 2 of 5 stayed and 1 more was left out of the
    // report.
    CommandShortfalls shortfalls;
    std::string warning;
  } cases[] = {
      {"all moved", {{}, 3, {}, {}}, ""},
      {"nothing found", {}, ""},
      {"one of one stayed",
       {{}, 1, stayed(1, "/t/a.dds", "Trashing on system internal mounts is not supported"), {}},
       "1 of 1 duplicate stayed in place; the first, \"/t/a.dds\": Trashing on system internal "
       "mounts is not "
       "supported. DeleteTextures.txt lists all duplicates."},
      {"some stayed, one for its name",
       {{},
        5,
        stayed(2, "/t/out/b.dds", "it lies outside the chosen folder"),
        stayed(1, "/t/x\r\ny.dds", "name holds a line break")},
       "2 of 5 duplicates stayed in place; the first, \"/t/out/b.dds\": it lies outside the chosen "
       "folder. "
       "DeleteTextures.txt lists all duplicates but 1 whose name holds a line break."},
      {"test run with line breaks in names",
       {{}, 4, {}, stayed(2, "/t/evil\r\n/etc/passwd\r\nfoo.dds", "name holds a line break")},
       "2 of 4 duplicates left out of DeleteTextures.txt; the first, "
       "\"/t/evil\\r\\n/etc/passwd\\r\\nfoo.dds\": "
       "name holds a line break."},
      {"folders passed over, and files that stayed",
       {stayed(3, "/t/locked", "Permission denied"),
        2,
        stayed(2, "/t/a.dds", "it changed after it was read"),
        {}},
       "2 of 2 duplicates stayed in place; the first, \"/t/a.dds\": it changed after it was read. "
       "DeleteTextures.txt lists all duplicates.\n"
       "3 folders were passed over; the first, \"/t/locked\": Permission denied."},
      {"one folder passed over",
       {stayed(1, "/t/locked", "Permission denied"), 0, {}, {}},
       "1 folder was passed over; the first, \"/t/locked\": Permission denied."},
  };
  // Every case shows the notice; a warning, if any, is the only one and comes with one notice
  // already shown.
  for (const Case& c : cases) {
    EXPECT_EQ(c.shortfalls.WarningText(), c.warning) << c.what;
    testing::FakeFrontEnd ui;
    ShowNoticeAndShortfalls(ui, "Done!", c.shortfalls);
    EXPECT_EQ(ui.notices, std::vector<std::string>{"Done!"}) << c.what;
    if (c.warning.empty()) {
      EXPECT_TRUE(ui.warnings.empty()) << c.what;
    } else {
      EXPECT_EQ(ui.warnings, std::vector<std::string>{c.warning}) << c.what;
      EXPECT_EQ(ui.warningAfterNotices, std::vector<size_t>{1}) << "the warning follows the notice";
    }
  }
}

// A second Add raises the count to 2 but leaves the first path and reason as they were.
TEST(ShortfallsTest, TheFirstReasonStaysTheFirst) {
  Shortfall s;
  s.Add("/a", "first");
  s.Add("/b", "second");
  EXPECT_EQ(s.count, 2);
  EXPECT_EQ(s.first, "/a");
  EXPECT_EQ(s.firstReason, "first");
}

}  // namespace
}  // namespace morvalin
