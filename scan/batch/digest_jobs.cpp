#include "scan/batch/digest_jobs.h"

#include <algorithm>
#include <cstdint>

#include "platform/errors.h"
#include "platform/system_error.h"
#include "scan/batch/read_pace.h"
#include "scan/digest/get_file_hash.h"
#include "scan/digest/id_hash_message_digest.h"
#include "scan/digest/id_stream.h"

namespace morvalin {

namespace {

// A file as the engine's stream that asks before each read request whether
// to go on and reports the progress of each. The engine's requests are
// split as `pace` says.
class JobFileStream final : public TIdStream {
 public:
  JobFileStream(ReadableFile& file, DigestJobs& jobs, ReadPace& pace)
      : file_(file), stream_(file), jobs_(jobs), pace_(pace) {}

  int64_t Size() const override { return stream_.Size(); }
  int64_t Position() const override { return stream_.Position(); }
  void SetPosition(int64_t position) override { stream_.SetPosition(position); }
  void ReadBuffer(void* buffer, size_t count) override {
    auto* at = static_cast<uint8_t*>(buffer);
    while (count > 0) {
      if (!jobs_.MayRead()) throw ECancelled();
      const size_t request = std::min(count, pace_.Next());
      const ReadTimer timer;
      stream_.ReadBuffer(at, request);
      timer.Done(pace_, request, request);
      jobs_.BytesRead(request);
      at += request;
      count -= request;
    }
  }

  // The engine reads as many bytes as the file held when it was opened. One
  // more read shows a file that fails past that point (some system files
  // report no size at all) or that grew meanwhile, whose digest then leaves
  // bytes out; at the end, the read also looks whether the file changed.
  bool GrewPastItsSize() {
    if (!jobs_.MayRead()) throw ECancelled();
    uint8_t probe = 0;
    return file_.Read(&probe, 1) != 0;
  }

 private:
  ReadableFile& file_;
  TIdFileStream stream_;
  DigestJobs& jobs_;
  ReadPace& pace_;
};

}  // namespace

void DigestJobsOneAtATime(DigestJobs& jobs, Env& env) {
  TIdHashMessageDigest5 engine;  // one engine, and its read buffer, for every file
  ReadPace pace(SIZE_MAX);       // the engine's requests bound it
  size_t index = 0;
  std::string path;
  while (jobs.Take(index, path, false)) {
    try {
      const std::unique_ptr<ReadableFile> file = env.NewReadableFile(path);
      JobFileStream stream(*file, jobs, pace);
      std::string digest = GetStreamHash(engine, stream);
      const bool grew = stream.GrewPastItsSize();
      jobs.Finish(index, {std::move(digest), file->Identity(), grew || file->ChangedWhileRead()});
    } catch (...) {
      jobs.Fail(index, std::current_exception());
    }
  }
}

}  // namespace morvalin
