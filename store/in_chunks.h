// Work over many lines shared among the processor's cores.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/processor_cores.h"
#include "platform/start_threads.h"

namespace morvalin {

// Lines a thread collates at a time. A key costs about a microsecond, and a
// hash list of 100,000 lines spent most of its sorting on them: lists of
// many lines are collated on every core.
constexpr size_t kLinesPerChunk = 4096;

// Runs `work(begin, end, chunk)` over [0, count) a chunk at a time, on every
// core when there are several chunks. `work` returns false to end the rest
// early; the result says whether every chunk returned true. The first
// exception of any chunk is rethrown here.
template <typename Work>
bool InChunks(size_t count, Work work) {
  const size_t chunks = (count + kLinesPerChunk - 1) / kLinesPerChunk;
  if (chunks == 0) return true;
  std::atomic<size_t> next{0};
  std::atomic<bool> ended{false};
  std::mutex errorMutex;
  std::exception_ptr error;
  const auto run = [&] {
    try {
      for (size_t chunk = next++; chunk < chunks && !ended; chunk = next++) {
        const size_t begin = chunk * kLinesPerChunk;
        if (!work(begin, std::min(count, begin + kLinesPerChunk), chunk)) ended = true;
      }
    } catch (...) {
      const std::lock_guard lock(errorMutex);
      if (!error) error = std::current_exception();
      ended = true;
    }
  };
  // This thread works too, so fewer threads (or none) only take longer.
  std::vector<std::thread> helpers =
      StartThreads(static_cast<unsigned>(std::min<size_t>(UsableCores(), chunks)) - 1, run);
  run();
  JoinAll(helpers);
  if (error) std::rethrow_exception(error);
  return !ended;
}

}  // namespace morvalin
