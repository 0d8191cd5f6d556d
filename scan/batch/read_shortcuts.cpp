/*
 * Computes the 64-bit value kept for a file's first bytes, and the reading plan for one open file.
 * PrefixValueOf folds whole 32-byte runs into four chains, folds the zero-padded rest the same
 * way, then mixes the chains together with the byte count. PlanReading asks the shortcuts first
 * and consults the jobs only on a ReadPrefixFirst answer.
 */
#include "scan/batch/read_shortcuts.h"

#include <algorithm>

namespace morvalin {

namespace {

constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;

uint64_t Word(const uint8_t* at) {
  uint64_t word = 0;
  // Builds the word from the highest address down, so at[0] ends as the lowest byte whatever the
  // processor's own order.
  for (int i = 7; i >= 0; --i) word = word << 8 | at[i];
  return word;
}

uint64_t Mix(uint64_t value) {
  value ^= value >> 33;
  value *= 0xFF51AFD7ED558CCDull;
  value ^= value >> 33;
  value *= 0xC4CEB9FE1A85EC53ull;
  return value ^ (value >> 33);
}

}  // namespace

uint64_t PrefixValueOf(const uint8_t* data, size_t count) {
  count = std::min(count, kPrefixBytes);
  // Four independent chains over 8-byte words, least significant byte
  // first on every processor, so the value kept means the same everywhere.
  uint64_t chains[4] = {1, 2, 3, 4};
  size_t at = 0;
  for (; at + 32 <= count; at += 32) {
    for (int k = 0; k < 4; ++k) {
      chains[k] = (chains[k] ^ Word(data + at + 8 * k)) * kMultiplier;
      chains[k] ^= chains[k] >> 29;
    }
  }
  uint8_t tail[32] = {};
  // Whatever is left under 32 bytes, padded with zeros: a 40-byte prefix leaves 8 here, and a
  // length that is a whole multiple of 32 still folds one more block of zeros.
  std::copy(data + at, data + count, tail);
  for (int k = 0; k < 4; ++k) {
    chains[k] = (chains[k] ^ Word(tail + 8 * k)) * kMultiplier;
    chains[k] ^= chains[k] >> 29;
  }
  // Seeding with the count keeps apart contents that differ only by trailing zero bytes, which the
  // padding alone would make equal.
  uint64_t value = count;
  for (const uint64_t chain : chains) value = Mix(value ^ chain) * kMultiplier;
  return Mix(value);
}

ReadShortcuts::Plan PlanReading(DigestJobs& jobs, ReadShortcuts& shortcuts, size_t index,
                                const ReadableFile& file, FileDigest& result) {
  const ReadShortcuts::Plan plan = shortcuts.BeforeReading(file, result);
  if (plan == ReadShortcuts::Plan::ReadPrefixFirst && jobs.FirstBytesMatched(index))
    return ReadShortcuts::Plan::ReadInFull;
  return plan;
}

}  // namespace morvalin
