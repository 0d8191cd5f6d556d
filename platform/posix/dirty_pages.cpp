#include "platform/dirty_pages.h"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <system_error>

namespace morvalin {

namespace {

// The whole number in a /proc/sys file; nothing when it cannot be read.
std::optional<int64_t> ReadSetting(const char* path) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  char text[32];
  const ssize_t got = read(fd, text, sizeof text);
  close(fd);
  if (got <= 0) return std::nullopt;
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text, text + got, value);
  if (error != std::errc() || value < 0) return std::nullopt;
  return value;
}

constexpr int64_t kNsPerCentisecond = 10'000'000;

}  // namespace

std::optional<int64_t> LongestDirtyPageHoldNs() {
  const std::optional<int64_t> expire = ReadSetting("/proc/sys/vm/dirty_expire_centisecs");
  const std::optional<int64_t> writeback = ReadSetting("/proc/sys/vm/dirty_writeback_centisecs");
  // 0: the flusher never wakes by itself, so a page may stay dirty for good.
  if (!expire || !writeback || *writeback == 0) return std::nullopt;
  // Far beyond any real setting, and no overflow below.
  constexpr int64_t kMost = int64_t{1} << 40;
  if (*expire > kMost || *writeback > kMost) return std::nullopt;
  return (*expire + *writeback) * kNsPerCentisecond;
}

}  // namespace morvalin
