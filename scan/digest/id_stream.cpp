#include "scan/digest/id_stream.h"

#include <cstring>

#include "platform/errors.h"
#include "platform/system_error.h"

namespace morvalin {

namespace {

constexpr const char* kEndedEarlyText = "The file ended before its expected size";

}  // namespace

const uint8_t* TIdStream::ReadInPlace(size_t /*count*/) { return nullptr; }

void TIdBytesStream::SetPosition(int64_t position) {
  if (position < 0) throw Exception("Stream position out of range");
  position_ = position;
}

void TIdBytesStream::ReadBuffer(void* buffer, size_t count) {
  const uint8_t* bytes = ReadInPlace(count);
  if (count > 0) std::memcpy(buffer, bytes, count);
}

const uint8_t* TIdBytesStream::ReadInPlace(size_t count) {
  const auto size = static_cast<int64_t>(bytes_.size());
  if (position_ > size || static_cast<uint64_t>(size - position_) < count) {
    throw Exception("Stream read error");
  }
  const uint8_t* bytes = bytes_.data() + position_;
  position_ += static_cast<int64_t>(count);
  return bytes;
}

void TIdFileStream::ReadBuffer(void* buffer, size_t count) {
  // The file's Read raises EReadError itself when the system reports a
  // failure; a short count means the file is shorter than it was at the open.
  if (file_.Read(buffer, count) != count) {
    throw EReadError(FullPathName(file_.Path()), kEndedEarlyText);
  }
}

}  // namespace morvalin
