// How the files of a command are read, and by how many workers: the policy
// every reading order shares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/disk_kind.h"
#include "platform/env.h"
#include "store/string_list.h"

namespace morvalin {

enum class ReadOrder {
  // One reader takes the files one after another, each in long requests,
  // and the digest workers take what it read from memory: a rotating disk,
  // or one whose kind cannot be told.
  OneFileAfterAnother,
  // Each digest worker reads the files of its lanes itself, many at once: a
  // disk without seek penalty.
  ManyFilesAtOnce,
};

// The reading order for a disk of the given kind.
ReadOrder ReadOrderFor(DiskKind kind);
// The same when the kind was only asked of the system: files already in
// memory, judged by a few spread over the list (`looksCached`), are read
// many at once, as one file after another gains nothing there.
ReadOrder ReadOrderFor(DiskKind kind, const TStringList& files,
                       const std::function<bool(const std::string&)>& looksCached);
// The same, asking `env` whether a file is in memory.
ReadOrder ReadOrderFor(DiskKind kind, const TStringList& files, Env& env);

inline constexpr unsigned kMostDigestWorkers = 64;

// How many digest workers run: `asked` when it is not 0, else one per
// usable core, but one fewer beside a reader (`besideReader`), which keeps
// a core busy copying what it reads when the files are cached. At least 1,
// at most kMostDigestWorkers, and no more than there are `files`.
unsigned DigestWorkerCount(unsigned asked, bool besideReader, size_t files = SIZE_MAX);

}  // namespace morvalin
