// The streams the digest engines read: an in-memory view of bytes and a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/file_stream.h"

namespace morvalin {

class TIdStream {
 public:
  TIdStream() = default;
  virtual ~TIdStream() = default;
  TIdStream(const TIdStream&) = delete;
  TIdStream& operator=(const TIdStream&) = delete;

  virtual int64_t Size() const = 0;
  virtual int64_t Position() const = 0;
  virtual void SetPosition(int64_t position) = 0;
  // Reads exactly `count` bytes; raises an error (EReadError for files) when
  // the stream cannot deliver them.
  virtual void ReadBuffer(void* buffer, size_t count) = 0;
  // For a stream whose bytes already lie in memory: the next `count` bytes in
  // place, with the position moved past them. Null when the stream cannot
  // (then use ReadBuffer).
  virtual const uint8_t* ReadInPlace(size_t count);
};

// Read-only view of bytes the caller keeps alive.
class TIdBytesStream final : public TIdStream {
 public:
  explicit TIdBytesStream(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  int64_t Size() const override { return static_cast<int64_t>(bytes_.size()); }
  int64_t Position() const override { return position_; }
  void SetPosition(int64_t position) override;
  void ReadBuffer(void* buffer, size_t count) override;
  const uint8_t* ReadInPlace(size_t count) override;

 private:
  std::span<const uint8_t> bytes_;
  int64_t position_ = 0;
};

// A file opened for reading, as a stream.
class TIdFileStream final : public TIdStream {
 public:
  explicit TIdFileStream(ReadableFile& file) : file_(file) {}

  int64_t Size() const override { return file_.Size(); }
  int64_t Position() const override { return file_.Position(); }
  void SetPosition(int64_t position) override { file_.SetPosition(position); }
  // EReadError with the file's path when a read fails or the file ends early.
  void ReadBuffer(void* buffer, size_t count) override;

 private:
  ReadableFile& file_;
};

}  // namespace morvalin
