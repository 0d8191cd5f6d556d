#include "scan/batch/digest_jobs.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "platform/errors.h"
#include "platform/system_error.h"
#include "scan/batch/read_pace.h"
#include "scan/batch/read_shortcuts.h"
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
  JobFileStream(ReadableFile& file, DigestJobs& jobs, ReadPace& pace, bool wantsPrefix)
      : file_(file), stream_(file), jobs_(jobs), pace_(pace), wantsPrefix_(wantsPrefix) {}

  int64_t Size() const override { return stream_.Size(); }
  // Bytes held from the prefix still count as ahead.
  int64_t Position() const override {
    return stream_.Position() - static_cast<int64_t>(heldCount_ - heldAt_);
  }
  void SetPosition(int64_t position) override {
    heldCount_ = heldAt_ = 0;
    stream_.SetPosition(position);
  }
  void ReadBuffer(void* buffer, size_t count) override {
    auto* at = static_cast<uint8_t*>(buffer);
    const size_t fromHeld = std::min(count, heldCount_ - heldAt_);
    if (fromHeld > 0) {
      if (!jobs_.MayRead()) throw ECancelled();
      std::memcpy(at, held_.data() + heldAt_, fromHeld);
      heldAt_ += fromHeld;
      if (wantsPrefix_) prefix_.Add(at, fromHeld);
      delivered_ += fromHeld;
      at += fromHeld;
      count -= fromHeld;
    }
    while (count > 0) {
      if (!jobs_.MayRead()) throw ECancelled();
      const size_t request = std::min(count, pace_.Next());
      const ReadTimer timer;
      stream_.ReadBuffer(at, request);
      timer.Done(pace_, request, request);
      jobs_.BytesRead(request);
      if (wantsPrefix_) prefix_.Add(at, request);
      delivered_ += request;
      at += request;
      count -= request;
    }
  }

  // Reads the file's first bytes and asks whether it may be a duplicate;
  // when it may, the engine gets them from memory before the rest.
  bool FirstBytesMayMatch(ReadShortcuts& shortcuts) {
    size_t got = 0;
    while (got < kPrefixBytes) {
      if (!jobs_.MayRead()) throw ECancelled();
      const size_t more = file_.Read(held_.data() + got, kPrefixBytes - got);
      if (more == 0) break;
      jobs_.BytesRead(more);
      got += more;
    }
    heldCount_ = got;
    heldAt_ = 0;
    return shortcuts.PrefixMayMatch(static_cast<uint64_t>(file_.Size()),
                                    PrefixValueOf(held_.data(), got));
  }

  // The bytes handed to the engine.
  uint64_t Delivered() const { return delivered_; }

  // The prefix value of what was read, once the whole file was.
  std::optional<uint64_t> Prefix() {
    if (!wantsPrefix_) return std::nullopt;
    return prefix_.Value();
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
  const bool wantsPrefix_;
  PrefixDigest prefix_;
  std::array<uint8_t, kPrefixBytes> held_;
  size_t heldCount_ = 0;
  size_t heldAt_ = 0;
  uint64_t delivered_ = 0;
};

}  // namespace

FileDigest PassedOverResult(const ReadableFile& file, DigestSource source) {
  FileDigest result;
  result.identity = file.Identity();
  result.source = source;
  return result;
}

void DigestJobsOneAtATime(DigestJobs& jobs, Env& env) {
  TIdHashMessageDigest5 engine;  // one engine, and its read buffer, for every file
  ReadPace pace(SIZE_MAX);       // the engine's requests bound it
  ReadShortcuts* const shortcuts = jobs.Shortcuts();
  size_t index = 0;
  std::string path;
  while (jobs.Take(index, path, false)) {
    try {
      const std::unique_ptr<ReadableFile> file = env.NewReadableFile(path);
      FileDigest result;
      const ReadShortcuts::Plan plan = shortcuts
                                           ? PlanReading(jobs, *shortcuts, index, *file, result)
                                           : ReadShortcuts::Plan::ReadInFull;
      if (plan == ReadShortcuts::Plan::Decided) {
        jobs.Finish(index, std::move(result));
        continue;
      }
      JobFileStream stream(*file, jobs, pace, shortcuts && shortcuts->WantsPrefix());
      if (plan == ReadShortcuts::Plan::ReadPrefixFirst && !stream.FirstBytesMayMatch(*shortcuts)) {
        jobs.Finish(index, PassedOverResult(*file, DigestSource::PassedByPrefix));
        continue;
      }
      result.digest = GetStreamHash(engine, stream);
      const bool grew = stream.GrewPastItsSize();
      result.identity = file->Identity();
      result.changedWhileRead = grew || file->ChangedWhileRead();
      result.length = stream.Delivered();
      result.source = DigestSource::ReadInFull;
      result.prefix = stream.Prefix();
      jobs.Finish(index, std::move(result));
    } catch (...) {
      jobs.Fail(index, std::current_exception());
    }
  }
}

}  // namespace morvalin
