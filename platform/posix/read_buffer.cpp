#include "platform/read_buffer.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>

namespace morvalin {

namespace {

// Transparent huge pages come whole only to memory aligned to them.
constexpr size_t kLargePage = size_t{2} << 20;

}  // namespace

ReadBuffer::ReadBuffer(size_t bytes) : size_(bytes) {
  void* memory = nullptr;
  const size_t alignment = bytes >= kLargePage ? kLargePage : alignof(std::max_align_t);
  if (posix_memalign(&memory, alignment, bytes == 0 ? 1 : bytes) != 0) throw std::bad_alloc();
  data_ = static_cast<uint8_t*>(memory);
#ifdef MADV_HUGEPAGE
  // Only a hint: where huge pages are off, small ones serve as before.
  if (bytes >= kLargePage) madvise(memory, bytes, MADV_HUGEPAGE);
#endif
}

ReadBuffer::~ReadBuffer() { std::free(data_); }

}  // namespace morvalin
