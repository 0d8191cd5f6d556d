// MD5 of buffers in memory, in a kernel's lanes: what the lane benchmarks
// time and the lane tests check the kernels by. The program itself digests
// files, through the lanes of scan/batch/multi_md5.h.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "scan/batch/md5_lane_driver.h"
#include "scan/batch/multi_md5.h"
#include "scan/digest/hex_text.h"
#include "scan/digest/md5_stream.h"
#include "scan/digest/md_padding.h"

namespace morvalin {

namespace buffer_digests {

// Messages from buffers in memory: whole blocks are compressed where they
// lie; only the tail and the final blocks are copied.
class BufferLanes {
 public:
  BufferLanes(std::span<const std::span<const uint8_t>> buffers, std::vector<std::string>& digests)
      : buffers_(buffers), digests_(digests), lanes_(kMaxMd5Lanes) {}

  bool Start(size_t slot, Md5LaneSegment& segment) {
    if (nextBuffer_ == buffers_.size()) return false;
    Lane& lane = lanes_[slot];
    lane.index = nextBuffer_++;
    lane.ended = false;
    const std::span<const uint8_t> data = buffers_[lane.index];
    if (data.size() < 64) {
      Final(lane, segment);
    } else {
      segment = {data.data(), data.size() / 64};
    }
    return true;
  }

  Md5LaneNext Next(size_t slot, Md5LaneSegment& segment) {
    Lane& lane = lanes_[slot];
    if (lane.ended) return Md5LaneNext::Complete;
    Final(lane, segment);
    return Md5LaneNext::More;
  }

  void Finish(size_t slot, const uint32_t words[4]) {
    digests_[lanes_[slot].index] = Md5StateToLowerHex(words);
  }
  bool MoreLater() const { return false; }
  bool Stopped() const { return false; }
  void AbandonAll() {}

 private:
  struct Lane {
    size_t index = 0;
    bool ended = false;
    uint8_t tail[128];
  };

  void Final(Lane& lane, Md5LaneSegment& segment) {
    const std::span<const uint8_t> data = buffers_[lane.index];
    const size_t tailBytes = data.size() % 64;
    if (tailBytes > 0) std::memcpy(lane.tail, data.data() + data.size() - tailBytes, tailBytes);
    segment = {lane.tail, WriteMdFinalBlocks(lane.tail, tailBytes, data.size())};
    lane.ended = true;
  }

  std::span<const std::span<const uint8_t>> buffers_;
  std::vector<std::string>& digests_;
  std::vector<Lane> lanes_;
  size_t nextBuffer_ = 0;
};

}  // namespace buffer_digests

// The digests (32 lowercase hexadecimal characters) of `buffers`, in the
// kernel's lanes; OneStream, and a kernel this processor does not support,
// digest one buffer after another.
inline std::vector<std::string> Md5MultiBufferHashBuffers(
    Md5Kernel kernel, std::span<const std::span<const uint8_t>> buffers) {
  std::vector<std::string> digests(buffers.size());
  const std::span<const Md5LaneWidth> widths =
      Md5KernelSupported(kernel) ? Md5KernelLaneWidths(kernel) : std::span<const Md5LaneWidth>();
  if (widths.empty()) {
    Md5Stream md5;
    for (size_t i = 0; i < buffers.size(); ++i) {
      md5.Reset();
      // An empty span may have no data pointer, which Update would copy from.
      if (!buffers[i].empty()) md5.Update(buffers[i].data(), buffers[i].size());
      digests[i] = md5.FinishHex();
    }
    return digests;
  }
  buffer_digests::BufferLanes lanes(buffers, digests);
  RunMd5Lanes(widths, lanes);
  return digests;
}

}  // namespace morvalin
