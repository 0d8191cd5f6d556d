// Keeps every lane of a lane kernel busy: each lane digests one message; when
// it ends, the lane takes the next message at once, so no lane waits for the
// longest message of a batch. Where the messages come from (files, memory)
// is the source's business.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "scan/batch/md5_lanes.h"
#include "scan/digest/md_padding.h"

namespace morvalin {

// A kernel and the number of lanes it computes.
struct Md5LaneWidth {
  size_t lanes;
  Md5LaneKernel kernel;
};

// Consecutive 64-byte blocks of one message, count >= 1.
struct Md5LaneSegment {
  const uint8_t* blocks = nullptr;
  size_t count = 0;
};

enum class Md5Kernel;
// A kernel's family, widest first, ending with the one-lane kernel;
// narrower ones take over as the last messages finish. Empty for the
// one-stream kernel and where the SIMD kernels are not built.
std::span<const Md5LaneWidth> Md5KernelLaneWidths(Md5Kernel kernel);
// The family to run for `kernel` here: empty also where this processor
// lacks the kernel. Empty means one file at a time through the engine.
std::span<const Md5LaneWidth> Md5LanesToRun(Md5Kernel kernel);

enum class Md5LaneNext {
  More,      // the segment holds the message's next blocks
  Complete,  // the message's final blocks have been compressed
  Dropped,   // the message failed; the source has reported it
  Waiting,   // the next blocks are not there yet: the lane is set aside
};

// Runs until the source has no message left. `widths` lists the kernels of
// one family, widest first, ending with a one-lane kernel; as the last
// messages finish, the live lanes move together and the narrowest kernel
// that covers them takes over.
//
// The source, per slot (0 to widest - 1; a slot keeps its buffers while the
// lanes move):
//   bool Start(slot, segment)         takes the next message; false if none
//                                     now (it may wait while no lane is busy)
//   bool MoreLater()                  after a false Start: whether messages
//                                     may still come; empty lanes then ask
//                                     again as the others go on
//   Md5LaneNext Next(slot, segment)   the segment was consumed
//   void Finish(slot, words[4])       the message's digest
//   bool Stopped()                    stop now: give up every message
//   void AbandonAll()                 gives up the messages still in hand
// A source whose Next may answer Waiting also has
//   bool Ready(slot)                  a lane set aside may go on (Next
//                                     gives its blocks or drops it)
//   void WaitForParked()              waits until one may, or Stopped()
// and the lanes set aside neither hold up the others nor keep their blocks.
// How far the lanes run while others stand free and messages may still
// come: short beside a disk's read, long beside the cost of a kernel call.
inline constexpr size_t kBlocksBeforeLookingForMessages = 1024;

template <class Source>
void RunMd5Lanes(std::span<const Md5LaneWidth> widths, Source& source) {
  constexpr bool kCanPark = requires(Source & s, size_t slot) {
    s.Ready(slot);
    s.WaitForParked();
  };
  const size_t widest = widths.front().lanes;
  Md5LaneState state{};
  std::array<const uint8_t*, kMaxMd5Lanes> next{};
  std::array<size_t, kMaxMd5Lanes> left{};
  std::array<size_t, kMaxMd5Lanes> slotAt{};
  for (size_t lane = 0; lane < kMaxMd5Lanes; ++lane) slotAt[lane] = lane;
  size_t active = 0;  // lanes 0 .. active - 1 hold a message
  bool more = true;
  // Lanes set aside keep their slots at the end, widest - parked .. widest - 1,
  // and their chaining words here.
  size_t parked = 0;
  std::array<std::array<uint32_t, 4>, kMaxMd5Lanes> parkedWords{};

  const auto begin = [&](size_t lane) {
    Md5LaneSegment segment;
    if (!more) return false;
    if (!source.Start(slotAt[lane], segment)) {
      more = source.MoreLater();
      return false;
    }
    state.a[lane] = kMdInitialWords[0];
    state.b[lane] = kMdInitialWords[1];
    state.c[lane] = kMdInitialWords[2];
    state.d[lane] = kMdInitialWords[3];
    next[lane] = segment.blocks;
    left[lane] = segment.count;
    return true;
  };
  const auto move = [&](size_t from, size_t to) {
    std::swap(slotAt[from], slotAt[to]);
    state.a[to] = state.a[from];
    state.b[to] = state.b[from];
    state.c[to] = state.c[from];
    state.d[to] = state.d[from];
    next[to] = next[from];
    left[to] = left[from];
  };

  // Sets lane `lane` aside; the last live lane takes its place.
  const auto park = [&](size_t lane) {
    const size_t slot = slotAt[lane];
    parkedWords[slot] = {state.a[lane], state.b[lane], state.c[lane], state.d[lane]};
    --active;
    if (lane != active) move(active, lane);
    std::swap(slotAt[active], slotAt[widest - parked - 1]);
    ++parked;
  };
  // Brings back each lane set aside that may go on.
  const auto unpark = [&] {
    if constexpr (kCanPark) {
      for (size_t at = widest - parked; at < widest;) {
        const size_t slot = slotAt[at];
        if (!source.Ready(slot)) {
          ++at;
          continue;
        }
        const size_t first = widest - parked;
        std::swap(slotAt[at], slotAt[first]);
        --parked;
        std::swap(slotAt[first], slotAt[active]);
        if (at == first) ++at;  // else `at` now holds a lane not yet asked
        Md5LaneSegment segment;
        const Md5LaneNext step = source.Next(slot, segment);
        if (step == Md5LaneNext::More) {
          state.a[active] = parkedWords[slot][0];
          state.b[active] = parkedWords[slot][1];
          state.c[active] = parkedWords[slot][2];
          state.d[active] = parkedWords[slot][3];
          next[active] = segment.blocks;
          left[active] = segment.count;
          ++active;
        } else if (step == Md5LaneNext::Waiting) {
          // Not ready after all: back aside, until the next look.
          std::swap(slotAt[active], slotAt[widest - parked - 1]);
          ++parked;
          return;
        }
      }
    }
  };

  for (;;) {
    if constexpr (kCanPark) {
      if (parked > 0) unpark();
    }
    while (active < widest - parked && begin(active)) ++active;
    if (source.Stopped()) return source.AbandonAll();
    if (active == 0) {
      if constexpr (kCanPark) {
        if (parked > 0) {
          source.WaitForParked();
          continue;
        }
      }
      break;
    }
    const Md5LaneWidth* use = &widths.front();
    for (const Md5LaneWidth& width : widths) {
      if (width.lanes >= active) use = &width;
    }
    size_t count = left[0];
    for (size_t lane = 1; lane < active; ++lane) count = std::min(count, left[lane]);
    // With lanes free and messages still to come, look for them again soon:
    // a lane that started alone would else run its whole segment alone.
    if (more && active < widest - parked) count = std::min(count, kBlocksBeforeLookingForMessages);
    // Idle lanes recompute lane 0's blocks; their results are never read.
    for (size_t lane = active; lane < use->lanes; ++lane) next[lane] = next[0];
    use->kernel(state, next.data(), count);
    for (size_t lane = 0; lane < active; ++lane) {
      next[lane] += count * 64;
      left[lane] -= count;
    }

    for (size_t lane = 0; lane < active;) {
      if (left[lane] > 0) {
        ++lane;
        continue;
      }
      Md5LaneSegment segment;
      const Md5LaneNext step = source.Next(slotAt[lane], segment);
      if (step == Md5LaneNext::More) {
        next[lane] = segment.blocks;
        left[lane] = segment.count;
        ++lane;
        continue;
      }
      if constexpr (kCanPark) {
        if (step == Md5LaneNext::Waiting) {
          park(lane);  // the lane moved into its place is asked next
          continue;
        }
      }
      if (step == Md5LaneNext::Complete) {
        const uint32_t words[4] = {state.a[lane], state.b[lane], state.c[lane], state.d[lane]};
        source.Finish(slotAt[lane], words);
      }
      if (!source.Stopped() && begin(lane)) {
        ++lane;
        continue;
      }
      if (source.Stopped()) return source.AbandonAll();
      // No message left for this lane: the last live lane takes its place.
      --active;
      if (lane != active) move(active, lane);
    }
  }
}

}  // namespace morvalin
