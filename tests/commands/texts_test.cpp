#include "commands/texts.h"

#include <gtest/gtest.h>

#include <climits>

namespace morvalin {
namespace {

TEST(Texts, IntToTextIsPlainDecimal) {
  EXPECT_EQ(IntToText(0), "0");
  EXPECT_EQ(IntToText(1234), "1234");
  EXPECT_EQ(IntToText(-56), "-56");
  EXPECT_EQ(IntToText(INT32_MIN), "-2147483648");
  EXPECT_EQ(RecordCountStatusText(1), "Current hash list: 1 records");
}

TEST(Texts, ErrorBoxAppendsOnePeriodAfterCharactersAboveIt) {
  struct Case {
    const char* message;
    const char* shown;
  };
  const Case cases[] = {
      {"Stream write error", "Stream write error."},
      {"Already ends.", "Already ends."},
      {"Shouting!", "Shouting!"},
      {"(in brackets)", "(in brackets)"},
      {"trailing blank ", "trailing blank "},
      {"digit 7", "digit 7."},
      {"slash /", "slash /."},
      {"caf\xc3\xa9", "caf\xc3\xa9."},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorBoxText(c.message), c.shown) << c.message;
}

}  // namespace
}  // namespace morvalin
