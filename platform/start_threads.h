// Threads for work that the calling thread can also do alone: as many as
// the system gives, none if it gives none.
#pragma once

#include <thread>
#include <vector>

namespace morvalin {

// Starts up to `count` threads running `body`; fewer when the system will
// start no more.
template <typename Body>
std::vector<std::thread> StartThreads(unsigned count, Body body) {
  std::vector<std::thread> threads;
  threads.reserve(count);
  for (unsigned i = 0; i < count; ++i) {
    try {
      threads.emplace_back(body);
    } catch (...) {
      break;
    }
  }
  return threads;
}

inline void JoinAll(std::vector<std::thread>& threads) {
  for (std::thread& thread : threads) thread.join();
}

}  // namespace morvalin
