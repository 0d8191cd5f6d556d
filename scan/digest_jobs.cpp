/*
 * Hashes queued files one after another on the calling thread, reusing one buffer and one
 * Md5Stream; any exception, cancellation included, is handed to that job's Fail and the loop takes
 * the next job.
 */
#include "scan/digest_jobs.h"

#include <vector>

#include "platform/errors.h"
#include "platform/file_stream.h"
#include "scan/md5_stream.h"

namespace morvalin {

void DigestJobsOneAtATime(DigestJobs& jobs) {
  std::vector<uint8_t> buffer(kDigestReadSize);
  Md5Stream md5;
  size_t index = 0;
  std::string path;
  while (jobs.Take(index, path)) {
    try {
      TFileStream file(path);
      md5.Reset();
      for (;;) {
        // Checked before each read, so a cancel acts between chunks.
        if (!jobs.MayRead()) throw ECancelled();
        const size_t got = file.Read(buffer.data(), buffer.size());
        if (got == 0) break;
        md5.Update(buffer.data(), got);
        jobs.BytesRead(got);
      }
      jobs.Finish(index, {md5.FinishHex(), file.Identity(), file.ChangedWhileRead()});
    } catch (...) {
      jobs.Fail(index, std::current_exception());
    }
  }
}

}  // namespace morvalin
