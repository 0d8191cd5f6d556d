// The sizes of a command's files, taken before the first is read: the
// progress totals and the bound on the bytes read ahead need them.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/env.h"
#include "scan/command_monitor.h"
#include "store/string_list.h"

namespace morvalin {

// Each file's size (0 where it cannot be told), in the order of `files`.
// One look-up per file, each slow on a distant share and, for many small
// files, longer together than their digests from the cache: several threads
// share them, and each heeds a stop between two look-ups. ECancelled once
// `monitor` is cancelled.
std::vector<uint64_t> FileSizesOf(const TStringList& files, CommandMonitor& monitor, Env& env);

}  // namespace morvalin
