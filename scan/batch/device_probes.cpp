#include "scan/batch/device_probes.h"

namespace morvalin {

void DeviceProbes::Took(std::chrono::steady_clock::duration time) {
  if (time < kDeviceWait) return;
  waited_.fetch_add(1, std::memory_order_relaxed);
  if (time >= kSeekTime) slow_.fetch_add(1, std::memory_order_relaxed);
}

bool DeviceProbes::ShowNoSeekPenalty() const {
  const size_t waited = waited_.load(std::memory_order_relaxed);
  return waited >= kProbesToJudgeBy && slow_.load(std::memory_order_relaxed) * 8 <= waited;
}

}  // namespace morvalin
