/*
 * Runs the registered benchmarks through a console reporter that also records each run's bytes per
 * second by name. For each pair of names given, it then prints both rates in MiB/s and their
 * ratio. It also chooses and creates the scratch folder the benchmarks keep their files in.
 */
#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

namespace morvalin::bench {

namespace {

// The console report, with each run's bytes per second kept by name.
class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  // Runs that never set bytes processed carry no bytes_per_second counter and are not recorded; a
  // later run under the same name replaces the earlier figure.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const auto found = run.counters.find("bytes_per_second");
      if (found != run.counters.end()) bytesPerSecond[run.benchmark_name()] = found->second;
    }
  }
  std::map<std::string, double> bytesPerSecond;
};

}  // namespace

std::string ScratchFolder() {
  const char* chosen = std::getenv("MORVALIN_BENCH_DIR");
  const std::filesystem::path folder =
      chosen != nullptr ? std::filesystem::path(chosen)
                        : std::filesystem::temp_directory_path() / "morvalin-bench";
  std::filesystem::create_directories(folder);
  return folder.string();
}

int RunAndCompare(int argc, char** argv,
                  const std::vector<std::pair<std::string, std::string>>& oursAndReference) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  for (const auto& [ours, reference] : oursAndReference) {
    const auto o = reporter.bytesPerSecond.find(ours);
    const auto r = reporter.bytesPerSecond.find(reference);
    // A pair is skipped without a word if either run is absent, for instance when filtered out, or
    // the reference rate is not positive. A ratio above 1 means ours was faster.
    if (o == reporter.bytesPerSecond.end() || r == reporter.bytesPerSecond.end() || r->second <= 0)
      continue;
    std::printf("%-40s %8.1f MiB/s  vs  %-40s %8.1f MiB/s  ratio %.3f\n", ours.c_str(),
                o->second / (1 << 20), reference.c_str(), r->second / (1 << 20),
                o->second / r->second);
  }
  return 0;
}

}  // namespace morvalin::bench
