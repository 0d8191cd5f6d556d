// The runner of the command-line tests: a child's exit status comes back,
// and a child that outlives its deadline is killed with what it started and
// fails the test, rather than holding it until the test runner gives up.
#include "support/child_process.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>

namespace morvalin::testing {
namespace {

using namespace std::chrono_literals;

TEST(ChildProcess, GivesTheExitStatusOrMinusOneForASignal) {
  EXPECT_EQ(RunShellCommand("true"), 0);
  EXPECT_EQ(RunShellCommand("exit 3"), 3);
  EXPECT_EQ(RunShellCommand("read line; exit $?"), 1);  // standard input is empty
  EXPECT_EQ(RunShellCommand("kill -9 $$"), -1);
}

TEST(ChildProcess, AChildPastItsDeadlineIsKilledWithItsGroupAndFailsTheTest) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_NONFATAL_FAILURE(RunShellCommand("sleep 60 & sleep 60; wait", 200ms),
                          "still running after 200 ms");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
}

}  // namespace
}  // namespace morvalin::testing
