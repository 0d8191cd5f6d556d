/*
 * Checks that InodeIndex, built from a count and a function giving the inode at each position,
 * finds each position by its inode and reports absent numbers as not found.
 */
#include "cache/inode_index.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace morvalin {
namespace {

// Inode numbers as file systems give them: runs from one, runs far up,
// numbers past the signed range, and random ones.
TEST(InodeIndex, FindsEachItemByItsNumberAndNoOther) {
  std::vector<uint64_t> inodes;
  for (uint64_t i = 1; i <= 3000; ++i) inodes.push_back(i);
  for (uint64_t i = 0; i < 3000; ++i) inodes.push_back((uint64_t{1} << 40) + 2 * i);
  for (uint64_t i = 0; i < 100; ++i) inodes.push_back(UINT64_MAX - i);
  std::mt19937_64 random(7);
  // OR-ing in the top bit puts every random number past the signed range, and the fixed seed gives
  // the same set each run.
  for (int i = 0; i < 3000; ++i) inodes.push_back(random() | (uint64_t{1} << 63));
  InodeIndex index;
  auto inodeOf = [&inodes](size_t i) { return inodes[i]; };
  index.Build(inodes.size(), inodeOf);
  for (size_t i = 0; i < inodes.size(); ++i) {
    ASSERT_EQ(index.Find(inodes[i], inodeOf), i) << inodes[i];
  }
  // 0 lies below the first run, 3001 just past it, 2^40+1 between the even steps, and
  // UINT64_MAX-100 just under the top run, whose lowest member is UINT64_MAX-99.
  for (const uint64_t absent :
       {uint64_t{0}, uint64_t{3001}, (uint64_t{1} << 40) + 1, UINT64_MAX - 100})
    EXPECT_FALSE(index.Find(absent, inodeOf)) << absent;
}

TEST(InodeIndex, EmptyOrUnbuiltFindsNothingAndTheFirstOfTwiceIsKept) {
  // Fails the test if called, so an empty or unbuilt index must answer without asking for any
  // inode.
  auto none = [](size_t) -> uint64_t {
    ADD_FAILURE();
    return 0;
  };
  EXPECT_FALSE(InodeIndex().Find(5, none));
  InodeIndex empty;
  empty.Build(0, none);
  EXPECT_FALSE(empty.Find(5, none));

  const std::vector<uint64_t> inodes = {9, 4, 9};
  auto inodeOf = [&inodes](size_t i) { return inodes[i]; };
  InodeIndex index;
  index.Build(inodes.size(), inodeOf);
  // 9 stands at positions 0 and 2, and Find gives 0.
  EXPECT_EQ(index.Find(9, inodeOf), 0u);
  EXPECT_EQ(index.Find(4, inodeOf), 1u);
}

}  // namespace
}  // namespace morvalin
