// The pass before the first read: the sizes of a command's files, which the
// progress totals and the bound on the bytes read ahead need, and with the
// cache the look, which opens each file and settles there what need not be
// read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/env.h"
#include "scan/batch/device_probes.h"
#include "scan/batch/digest_jobs.h"
#include "scan/command_monitor.h"
#include "store/string_list.h"

namespace morvalin {

// Each file's size (0 where it cannot be told), in the order of `files`.
// One look-up per file, each slow on a distant share and, for many small
// files, longer together than their digests from the cache: several threads
// share them, and each heeds a stop between two look-ups. ECancelled once
// `monitor` is cancelled.
std::vector<uint64_t> FileSizesOf(const TStringList& files, CommandMonitor& monitor, Env& env);

// What the look found of a file, told from its threads, each file at most
// once and to one of the two.
struct LookOutcomes {
  // The file need not be read: here is its outcome.
  std::function<void(size_t index, FileDigest outcome)> decided;
  // Its first bytes were read and may be a listed content's: its reader
  // reads it in full at once.
  std::function<void(size_t index)> firstBytesMatched;
};

// The sizes as FileSizesOf takes them, with each file opened to take its
// size and `shortcuts` asked at once whether it need be read at all: a file
// decided unread (its digest from the cache, or no listed content of its
// size or first bytes) is told to `outcomes` and done, so many threads do
// the work the reader would do for it one file after another. A file that
// cannot be opened here is sized by its path, left undecided and opened
// again by its reader, which meets the error in its place in the search
// order. Each read of first bytes is timed into `probes`.
std::vector<uint64_t> LookBeforeReading(const TStringList& files, CommandMonitor& monitor, Env& env,
                                        ReadShortcuts& shortcuts, const LookOutcomes& outcomes,
                                        DeviceProbes& probes);

}  // namespace morvalin
