#include "store/line_lookup.h"

#include <gtest/gtest.h>

#include "store/string_list.h"

namespace morvalin {
namespace {

TEST(LineLookup, AnswersAsTheLinearScanDoes) {
  TStringList lines;
  for (const char* line : {
           "900150983CD24FB0D6963F7D28E17F72",   // a digest in capitals
           "0cc175b9c0f1b6a831c399e269772661 ",  // trailing blank
           "f96b697d7cb7938d525a2f31aaf161d0",
           "abc",                                // short hexadecimal line
           "not a digest",
           "",
           "d41d8cd9\xc2\xad" "8f00b204e9800998ecf8427e",  // soft hyphen: ignorable
           "C:\\Textures\\Stone.dds",
       }) {
    lines.Add(line);
  }
  const LineLookup lookup(lines);
  for (const char* query : {
           "900150983cd24fb0d6963f7d28e17f72", "900150983CD24FB0D6963F7D28E17F72",
           "0cc175b9c0f1b6a831c399e269772661", "0cc175b9c0f1b6a831c399e269772661 ",
           "F96B697D7CB7938D525A2F31AAF161D0", "ABC", "ab", "NOT A DIGEST", "", " ",
           "d41d8cd98f00b204e9800998ecf8427e", "c:\\textures\\stone.DDS", "c:\\textures",
           "00000000000000000000000000000000",
       }) {
    EXPECT_EQ(lookup.Contains(query), lines.IndexOf(query) >= 0) << '"' << query << '"';
  }
  // The cases above must include both answers to mean anything.
  EXPECT_TRUE(lookup.Contains("900150983cd24fb0d6963f7d28e17f72"));
  EXPECT_FALSE(lookup.Contains("0cc175b9c0f1b6a831c399e269772661"));
}

TEST(LineLookup, EmptyListContainsNothing) {
  TStringList lines;
  const LineLookup lookup(lines);
  EXPECT_FALSE(lookup.Contains(""));
  EXPECT_FALSE(lookup.Contains("d41d8cd98f00b204e9800998ecf8427e"));
}

}  // namespace
}  // namespace morvalin
