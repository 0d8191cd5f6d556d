// FindFiles over a generated tree of 100,000 files.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bench_support.h"
#include "scan/search/find_files.h"

namespace morvalin {
namespace {

constexpr int kTop = 100;
constexpr int kSub = 10;
constexpr int kFiles = 100;  // per subfolder: 100 * 10 * 100 = 100,000 files

// top-NN/sub-N/texture-NNN.dds, made once and kept (a stamp marks it complete).
const std::string& Tree() {
  static const std::string root = [] {
    std::string folder = bench::ScratchFolder() + "/tree-100k";
    if (!std::filesystem::exists(folder + "/complete")) {
      std::filesystem::remove_all(folder);
      for (int t = 0; t < kTop; ++t) {
        for (int s = 0; s < kSub; ++s) {
          const std::string sub =
              folder + "/top-" + std::to_string(t) + "/sub-" + std::to_string(s);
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

// l0 .. l30, each holding a texture and two links to the next folder: each
// folder is searched once, so the time grows with the levels, not with the
// 2^30 ways through the links.
void FindFilesThroughA30LevelLinkDiamond(benchmark::State& state) {
  constexpr int kLevels = 30;
  const std::string root = bench::ScratchFolder() + "/diamond-30";
  if (!std::filesystem::exists(root + "/complete")) {
    std::filesystem::remove_all(root);
    for (int level = 0; level <= kLevels; ++level) {
      const std::string folder = root + "/l" + std::to_string(level);
      std::filesystem::create_directories(folder);
      std::ofstream texture(folder + "/f.dds");  // made empty
      if (level == kLevels) continue;
      for (const char* link : {"/a", "/b"}) {
        std::filesystem::create_directory_symlink("../l" + std::to_string(level + 1),
                                                  folder + link);
      }
    }
    std::ofstream(root + "/complete");
  }
  int64_t paths = 0;
  for (auto _ : state) {
    TStringList list;
    FindFiles(list, root + "/l0", "*.dds");
    paths = list.Count();
    benchmark::DoNotOptimize(list);
  }
  state.counters["matches"] = static_cast<double>(paths);
}

BENCHMARK(FindFilesThroughA30LevelLinkDiamond)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace morvalin

int main(int argc, char** argv) { return morvalin::bench::RunAndCompare(argc, argv, {}); }
