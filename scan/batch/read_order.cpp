/*
 * Chooses a reading order and a digest worker count. The list overload keeps the disk-kind order
 * unless it is one file after another and every file of an evenly spread sample looks cached; the
 * Env overload supplies that check.
 */
#include "scan/batch/read_order.h"

#include <algorithm>

#include "platform/processor_cores.h"

namespace morvalin {

ReadOrder ReadOrderFor(DiskKind kind) {
  return kind == DiskKind::SolidState ? ReadOrder::ManyFilesAtOnce : ReadOrder::OneFileAfterAnother;
}

ReadOrder ReadOrderFor(DiskKind kind, const TStringList& files,
                       const std::function<bool(const std::string&)>& looksCached) {
  constexpr size_t kFilesAsked = 8;
  const auto count = static_cast<size_t>(files.Count());
  const ReadOrder order = ReadOrderFor(kind);
  if (order == ReadOrder::ManyFilesAtOnce || count == 0) return order;
  // The first, the last and the ones between: a tree read lately is in
  // memory whole, while one too large for memory has lost its start.
  const size_t asked = std::min(kFilesAsked, count);
  for (size_t k = 0; k < asked; ++k) {
    // Spreads the sample from first to last: with 100 files and 8 asked, k*99/7 gives 0, 14, 28
    // ... 99; with one asked, index 0 avoids dividing by zero.
    const size_t index = asked == 1 ? 0 : k * (count - 1) / (asked - 1);
    if (!looksCached(files[static_cast<int>(index)])) return order;
  }
  return ReadOrder::ManyFilesAtOnce;
}

ReadOrder ReadOrderFor(DiskKind kind, const TStringList& files, Env& env) {
  return ReadOrderFor(kind, files,
                      [&env](const std::string& path) { return env.FileLooksCached(path); });
}

unsigned DigestWorkerCount(unsigned asked, bool besideReader, size_t files) {
  unsigned count = asked;
  if (count == 0) {
    const unsigned cores = UsableCores();
    count = besideReader && cores > 1 ? cores - 1 : cores;
  }
  count = std::clamp(count, 1u, kMostDigestWorkers);
  // Never more workers than files, yet at least one when the list is empty.
  return static_cast<unsigned>(std::min<size_t>(count, std::max<size_t>(files, 1)));
}

}  // namespace morvalin
