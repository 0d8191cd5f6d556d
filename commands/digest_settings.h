// How a command digests its files: given by whoever starts the command (the
// command line's options, a test's setting), the defaults for the window.
#pragma once

#include <optional>

#include "platform/disk_kind.h"
#include "scan/batch/multi_md5.h"

namespace morvalin {

struct DigestSettings {
  // Digest workers; 0 lets the command choose.
  unsigned workers = 0;
  // The MD5 kernel; nothing: the fastest this processor has.
  std::optional<Md5Kernel> kernel;
  // The kind of disk the chosen folder lies on; nothing: ask the system.
  std::optional<DiskKind> disk;
};

}  // namespace morvalin
