/*
 * Counts the cores this process may run on from its affinity mask, falling back to the hardware
 * thread count and never answering zero.
 */
#include "platform/processor_cores.h"

#include <windows.h>

#include <bit>
#include <cstdint>
#include <thread>

namespace morvalin {

unsigned UsableCores() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    return static_cast<unsigned>(std::popcount(static_cast<uint64_t>(process)));
  }
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware > 0 ? hardware : 1;
}

}  // namespace morvalin
