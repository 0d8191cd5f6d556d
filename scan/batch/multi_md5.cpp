#include "scan/batch/multi_md5.h"

#include <cstring>
#include <exception>
#include <memory>
#include <optional>

#include "platform/errors.h"
#include "scan/batch/md5_lane_driver.h"
#include "scan/batch/md5_lanes.h"
#include "scan/batch/read_pace.h"
#include "scan/batch/read_shortcuts.h"
#include "scan/digest/hex_text.h"

namespace morvalin {

std::span<const Md5LaneWidth> Md5KernelLaneWidths(Md5Kernel kernel) {
#if MORVALIN_MD5_SIMD_LANES
  static constexpr Md5LaneWidth kAvx2x8[] = {{8, Md5LanesAvx2x8}, {1, Md5LanesScalar}};
  static constexpr Md5LaneWidth kAvx2x16[] = {
      {16, Md5LanesAvx2x16}, {8, Md5LanesAvx2x8}, {1, Md5LanesScalar}};
  static constexpr Md5LaneWidth kAvx512x16[] = {{16, Md5LanesAvx512x16}, {1, Md5LanesScalar}};
  static constexpr Md5LaneWidth kAvx512x32[] = {
      {32, Md5LanesAvx512x32}, {16, Md5LanesAvx512x16}, {1, Md5LanesScalar}};
  switch (kernel) {
    case Md5Kernel::Avx2x8:
      return kAvx2x8;
    case Md5Kernel::Avx2x16:
      return kAvx2x16;
    case Md5Kernel::Avx512x16:
      return kAvx512x16;
    case Md5Kernel::Avx512x32:
      return kAvx512x32;
    case Md5Kernel::OneStream:
      break;
  }
#else
  (void)kernel;
#endif
  return {};
}

std::span<const Md5LaneWidth> Md5LanesToRun(Md5Kernel kernel) {
  return Md5KernelSupported(kernel) ? Md5KernelLaneWidths(kernel) : std::span<const Md5LaneWidth>();
}

bool DigestsOneAtATime(Md5Kernel kernel) { return Md5LanesToRun(kernel).empty(); }

namespace {

// Messages from the files of a job list. Each lane reads its file in large
// requests into its own buffer, which is reused for every file the lane
// digests.
class FileLanes {
 public:
  FileLanes(DigestJobs& jobs, Env& env, size_t lanes, size_t readSize)
      : jobs_(jobs),
        env_(env),
        shortcuts_(jobs.Shortcuts()),
        // A prefix must come in one request to be judged before the rest.
        prefixFirst_(shortcuts_ != nullptr && readSize >= kPrefixBytes),
        wantsPrefix_(shortcuts_ != nullptr && shortcuts_->WantsPrefix()),
        readSize_(readSize),
        pace_(readSize),
        lanes_(lanes) {
    // Room behind a full buffer for the final blocks.
    for (Lane& lane : lanes_) lane.buffer = std::make_unique<uint8_t[]>(readSize_ + 128);
  }

  bool Start(size_t slot, Md5LaneSegment& segment) {
    Lane& lane = lanes_[slot];
    while (!stopped_ && jobs_.Take(lane.index, path_, holding_ > 0)) {
      ++holding_;
      lane.holding = true;
      try {
        lane.file = env_.NewReadableFile(path_);
        lane.length = 0;
        lane.ended = false;
        lane.prefixDigest.Reset();
        lane.prefix.reset();
        FileDigest decided;
        const ReadShortcuts::Plan plan =
            shortcuts_ ? PlanReading(jobs_, *shortcuts_, lane.index, *lane.file, decided)
                       : ReadShortcuts::Plan::ReadInFull;
        if (plan == ReadShortcuts::Plan::Decided) {
          Settle(lane, std::move(decided));
          continue;
        }
        if (plan == ReadShortcuts::Plan::ReadPrefixFirst && prefixFirst_) {
          const auto size = static_cast<uint64_t>(lane.file->Size());
          FileDigest passed = PassedOverResult(*lane.file, DigestSource::PassedByPrefix);
          Read(lane, segment, kPrefixBytes);
          if (!shortcuts_->PrefixMayMatch(size, *lane.prefix)) {
            Settle(lane, std::move(passed));
            continue;
          }
          return true;
        }
        Read(lane, segment);
        return true;
      } catch (...) {
        Drop(lane, std::current_exception());
      }
    }
    return false;
  }

  Md5LaneNext Next(size_t slot, Md5LaneSegment& segment) {
    Lane& lane = lanes_[slot];
    if (lane.ended) return Md5LaneNext::Complete;
    try {
      Read(lane, segment);
      return Md5LaneNext::More;
    } catch (...) {
      Drop(lane, std::current_exception());
      return Md5LaneNext::Dropped;
    }
  }

  void Finish(size_t slot, const uint32_t words[4]) {
    Lane& lane = lanes_[slot];
    lane.holding = false;
    --holding_;
    FileDigest result;
    result.digest = Md5StateToLowerHex(words);
    result.identity = lane.identity;
    result.changedWhileRead = lane.changedWhileRead;
    result.length = lane.length;
    if (wantsPrefix_) result.prefix = lane.prefix;
    jobs_.Finish(lane.index, std::move(result));
  }

  bool MoreLater() const { return false; }
  bool Stopped() const { return stopped_; }
  void AbandonAll() { FailAll(std::make_exception_ptr(ECancelled())); }

  void FailAll(const std::exception_ptr& error) {
    for (Lane& lane : lanes_) {
      if (lane.holding) Drop(lane, error);
    }
  }

 private:
  struct Lane {
    std::unique_ptr<uint8_t[]> buffer;
    std::unique_ptr<ReadableFile> file;
    size_t index = 0;
    bool holding = false;  // taken and neither finished nor failed
    bool ended = false;    // the final blocks are in the buffer
    uint64_t length = 0;
    FileIdentity identity;  // of the file read, kept once it is closed
    bool changedWhileRead = false;
    PrefixDigest prefixDigest;
    std::optional<uint64_t> prefix;  // once the first bytes are in
  };

  // The lane's next blocks. A full request gives whole blocks, as the
  // request is a multiple of 64; a short one means the end of the file, and
  // the final blocks follow the data in the same segment. `prefixOnly`: a
  // request for the first bytes alone, which says nothing of the speed.
  void Read(Lane& lane, Md5LaneSegment& segment, size_t prefixOnly = 0) {
    if (!jobs_.MayRead()) {
      stopped_ = true;
      throw ECancelled();
    }
    uint8_t* buffer = lane.buffer.get();
    const size_t request = prefixOnly > 0 ? prefixOnly : pace_.Next();
    const ReadTimer timer;
    const size_t got = lane.file->Read(buffer, request);
    if (prefixOnly == 0) timer.Done(pace_, request, got);
    if (got > 0) jobs_.BytesRead(got);
    const bool inPrefix = lane.length < kPrefixBytes;
    lane.length += got;
    if (inPrefix && (prefixFirst_ || wantsPrefix_)) {
      lane.prefixDigest.Add(buffer, got);
      if (lane.length >= kPrefixBytes || got < request) lane.prefix = lane.prefixDigest.Value();
    }
    segment = {buffer, got / 64};
    if (got < request) {
      const size_t whole = got / 64 * 64;
      segment.count += WriteMdFinalBlocks(buffer + whole, got - whole, lane.length);
      lane.ended = true;
      lane.identity = lane.file->Identity();
      lane.changedWhileRead = lane.file->ChangedWhileRead();
      lane.file.reset();
    }
  }

  // A file whose outcome needs no digest.
  void Settle(Lane& lane, FileDigest result) {
    lane.holding = false;
    --holding_;
    lane.file.reset();
    jobs_.Finish(lane.index, std::move(result));
  }

  void Drop(Lane& lane, const std::exception_ptr& error) {
    lane.holding = false;
    --holding_;
    lane.file.reset();
    jobs_.Fail(lane.index, error);
  }

  DigestJobs& jobs_;
  Env& env_;
  ReadShortcuts* const shortcuts_;
  const bool prefixFirst_;
  const bool wantsPrefix_;
  const size_t readSize_;
  ReadPace pace_;  // at most readSize_
  std::vector<Lane> lanes_;
  std::string path_;
  size_t holding_ = 0;  // lanes with a file in hand
  bool stopped_ = false;
};

}  // namespace

void DigestJobsMultiBuffer(DigestJobs& jobs, Md5Kernel kernel, size_t laneReadSize, Env& env) {
  const std::span<const Md5LaneWidth> widths = Md5LanesToRun(kernel);
  if (widths.empty()) return DigestJobsOneAtATime(jobs, env);
  laneReadSize = std::max<size_t>(64, laneReadSize / 64 * 64);
  std::optional<FileLanes> lanes;
  try {
    lanes.emplace(jobs, env, widths.front().lanes, laneReadSize);
  } catch (...) {
    // No memory for the lanes' buffers: one file at a time needs less.
    return DigestJobsOneAtATime(jobs, env);
  }
  try {
    RunMd5Lanes(widths, *lanes);
  } catch (...) {
    lanes->FailAll(std::current_exception());
  }
}

}  // namespace morvalin
