/*
 * IntToText writes plain decimal, sign and INT32_MIN included; RecordCountStatusText says
 * "records" even for a count of 1.
 */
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

}  // namespace
}  // namespace morvalin
