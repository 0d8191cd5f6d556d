// Memory for data read from disk in large amounts and filled over and over.
#pragma once

#include <cstddef>
#include <cstdint>

namespace morvalin {

// `bytes` of memory, not cleared. Where the system allows, it lies in large
// pages: the first fill of a buffer of many megabytes then costs a few page
// faults rather than thousands. Throws std::bad_alloc when there is no room.
class ReadBuffer {
 public:
  explicit ReadBuffer(size_t bytes);
  ~ReadBuffer();
  ReadBuffer(const ReadBuffer&) = delete;
  ReadBuffer& operator=(const ReadBuffer&) = delete;

  uint8_t* Data() const { return data_; }
  size_t Size() const { return size_; }

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace morvalin
