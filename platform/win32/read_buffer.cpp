#include "platform/read_buffer.h"

#include <new>

namespace morvalin {

// Large pages need a privilege that users lack: ordinary memory.
ReadBuffer::ReadBuffer(size_t bytes) : data_(new uint8_t[bytes == 0 ? 1 : bytes]), size_(bytes) {}

ReadBuffer::~ReadBuffer() { delete[] data_; }

}  // namespace morvalin
