// FindFiles over a generated tree of 100,000 files.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bench_support.h"
#include "scan/find_files.h"

namespace morvalin {
namespace {

constexpr int kTop = 100;
constexpr int kSub = 10;
constexpr int kFiles = 100;  // per subfolder: 100 * 10 * 100 = 100,000 files

// top-NN/sub-N/texture-NNN.dds, made once and kept (a stamp marks it complete).
const std::string& Tree() {
  static const std::string root = [] {
    const std::string folder = bench::ScratchFolder() + "/tree-100k";
    if (!std::filesystem::exists(folder + "/complete")) {
      std::filesystem::remove_all(folder);
      for (int t = 0; t < kTop; ++t) {
        for (int s = 0; s < kSub; ++s) {
          const std::string sub = folder + "/top-" + std::to_string(t) + "/sub-" + std::to_string(s);
          std::filesystem::create_directories(sub);
          for (int f = 0; f < kFiles; ++f) {
            std::ofstream(sub + "/texture-" + std::to_string(f) + (f % 10 == 0 ? ".png" : ".dds"));
          }
        }
      }
      std::ofstream(folder + "/complete");
    }
    return folder;
  }();
  return root;
}

void FindFilesOver100kFiles(benchmark::State& state) {
  const std::string& root = Tree();
  int64_t paths = 0;
  int64_t bytes = 0;
  for (auto _ : state) {
    TStringList list;
    FindFiles(list, root, "*.dds");
    paths = list.Count();
    bytes = 0;
    for (const std::string& path : list.Lines()) bytes += static_cast<int64_t>(path.size());
    benchmark::DoNotOptimize(list);
  }
  // Every entry is looked at; nine in ten match.
  state.counters["matches"] = static_cast<double>(paths);
  state.SetItemsProcessed(state.iterations() * kTop * kSub * kFiles);
  state.SetBytesProcessed(state.iterations() * bytes);
}

BENCHMARK(FindFilesOver100kFiles)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace
}  // namespace morvalin

int main(int argc, char** argv) { return morvalin::bench::RunAndCompare(argc, argv, {}); }
