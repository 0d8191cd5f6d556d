/*
 * Runs lane 0 alone through the one-stream compression, copying its chaining words out of the lane
 * rows and back afterwards.
 */
#include "scan/batch/md5_lanes.h"
#include "scan/digest/md5_compress.h"

namespace morvalin {

void Md5LanesScalar(Md5LaneState& state, const uint8_t* const* blocks, size_t count) {
  uint32_t words[4] = {state.a[0], state.b[0], state.c[0], state.d[0]};
  Md5Compress(words, blocks[0], count);
  state.a[0] = words[0];
  state.b[0] = words[1];
  state.c[0] = words[2];
  state.d[0] = words[3];
}

}  // namespace morvalin
