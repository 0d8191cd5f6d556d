/*
 * Counts cores this process may run on: the affinity mask's count when readable, else the hardware
 * count, and at least one.
 */
#include "platform/processor_cores.h"

#include <sched.h>

#include <thread>

namespace morvalin {

unsigned UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware > 0 ? hardware : 1;
}

}  // namespace morvalin
