// Reading apart from digesting. One reader takes the files one after another
// and reads each in long requests into a fixed pool of buffers, the next
// file while the last ones are digested; digest workers on every core run
// the lane kernels over what was read. On a rotating disk the head stays on
// one file's blocks in a row, while the lanes still digest many files at
// once, from memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "scan/batch/digest_jobs.h"
#include "scan/batch/files_ahead.h"
#include "scan/batch/multi_md5.h"
#include "scan/batch/read_pace.h"

namespace morvalin {

// Memory for the data read ahead, whatever the files' sizes: a file larger
// than the pool is digested in pieces as it is read.
inline constexpr uint64_t kReadPoolBytes = uint64_t{64} << 20;
// The longest read request; the pool's buffers are no larger.
inline constexpr size_t kLongestReadRequest = size_t{4} << 20;

// One read request as the reader made it.
struct ReadRecord {
  size_t file = 0;              // the job list's index of the file
  uint64_t offset = 0;          // where in the file the request began
  size_t bytes = 0;             // what it delivered
  uint64_t poolBytesInUse = 0;  // the pool's buffers taken, in bytes, at that moment
};

struct ReadAheadOptions {
  Md5Kernel kernel = Md5Kernel::OneStream;
  // 0: as DigestWorkerCount chooses beside a reader.
  unsigned digestWorkers = 0;
  uint64_t poolBytes = kReadPoolBytes;
  // Called by the reader after each read request (for tests of the order).
  std::function<void(const ReadRecord&)> onRead;
  // Called after each hint to the system of what the reader reads next.
  std::function<void(const ReadHint&)> onHint;
  // Times the reader's requests, which it sizes by the speed it sees (for
  // tests; empty: the steady clock). Called on the reader's thread.
  ReadClock clock;
};

// Digests the files of `jobs` until Take returns false, on threads of its
// own and the caller's, which reads: it takes a file, reads it to its end
// and only then takes the next. A file that cannot be opened or read
// is failed alone; when MayRead answers false, no further file is taken and
// every file taken and not yet digested is failed with ECancelled. Results
// may come in another order than the files were taken. Never throws.
//
// Files are opened through `env`. Where DigestsOneAtATime, the files are
// digested one at a time instead, each of the digest workers reading its
// own file.
void DigestJobsReadAhead(DigestJobs& jobs, const ReadAheadOptions& options,
                         Env& env = Env::Default());

}  // namespace morvalin
