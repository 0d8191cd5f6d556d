/*
 * Times reads of files' first bytes and judges from them whether the device pays a seek penalty.
 * ProbeFirstReads runs one loop on the calling thread and helpers, sharing a next-index counter
 * and an attempt counter; each stops once the probes judge, the attempts run out or the list ends.
 * Took updates relaxed atomic counters from any thread.
 */
#include "scan/batch/device_probes.h"

#include <array>
#include <atomic>
#include <memory>
#include <thread>

#include "platform/errors.h"
#include "platform/start_threads.h"

namespace morvalin {

void DeviceProbes::Took(std::chrono::steady_clock::duration time) {
  // Faster reads came from memory and count toward neither total.
  if (time < kDeviceWait) return;
  waited_.fetch_add(1, std::memory_order_relaxed);
  if (time >= kSeekTime) slow_.fetch_add(1, std::memory_order_relaxed);
}

bool DeviceProbes::ShowNoSeekPenalty() const {
  const size_t waited = waited_.load(std::memory_order_relaxed);
  // One in eight at most: 32 waited with 4 slow passes, with 5 slow (40 > 32) fails.
  return waited >= kProbesToJudgeBy && slow_.load(std::memory_order_relaxed) * 8 <= waited;
}

bool DeviceProbes::ShowSeekPenalty() const {
  const size_t waited = waited_.load(std::memory_order_relaxed);
  // With fewer than 32 waited, 5 slow already gives 40 > 32, which no later read can undo.
  return slow_.load(std::memory_order_relaxed) * 8 > std::max(waited, kProbesToJudgeBy);
}

void ProbeFirstReads(const TStringList& files, size_t first, const std::vector<uint8_t>& skip,
                     Env& env, DeviceProbes& probes) {
  const auto count = static_cast<size_t>(files.Count());
  std::atomic<size_t> next{first};
  std::atomic<size_t> made{0};
  const auto run = [&] {
    std::array<char, 4096> bytes{};
    // Failed reads still use up an attempt.
    while (!probes.ShowNoSeekPenalty() && !probes.ShowSeekPenalty() &&
           made.fetch_add(1, std::memory_order_relaxed) < kMostFirstReads) {
      size_t index = next.fetch_add(1, std::memory_order_relaxed);
      while (index < count && index < skip.size() && skip[index] != 0)
        index = next.fetch_add(1, std::memory_order_relaxed);
      if (index >= count) return;
      try {
        const auto start = env.Now();
        const std::unique_ptr<ReadableFile> file =
            env.NewReadableFile(files[static_cast<int>(index)]);
        file->Read(bytes.data(), bytes.size());
        probes.Took(env.Now() - start);
      } catch (const Exception&) {
        // Its own reading reports it.
      }
    }
  };
  // The calling thread is the last of the kFirstReadsAtOnce readers.
  std::vector<std::thread> helpers = StartThreads(kFirstReadsAtOnce - 1, run);
  run();
  JoinAll(helpers);
}

}  // namespace morvalin
