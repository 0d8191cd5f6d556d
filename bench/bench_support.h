// What the benchmarks share: a scratch folder that survives between runs, and
// a main that prints how each figure compares with its reference.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace morvalin::bench {

// $MORVALIN_BENCH_DIR, else the system's temporary folder + "/morvalin-bench";
// created if missing.
std::string ScratchFolder();

// Runs the registered benchmarks, then prints bytes per second of each
// `ours` beside `reference` as a ratio.
int RunAndCompare(int argc, char** argv,
                  const std::vector<std::pair<std::string, std::string>>& oursAndReference);

}  // namespace morvalin::bench
