/*
 * Computes the check value stored in each content and stamp row: RowCheck folds each field's bytes
 * into a 32-bit FNV-1a hash in a fixed order, so the lookups and the writer get the same value
 * from the same fields.
 */
#include "cache/cache_schema.h"

namespace morvalin {

namespace {

// FNV-1a, 32 bits: enough to tell a changed byte, cheap beside a lookup.
class RowCheck {
 public:
  RowCheck& Add(uint64_t value) {
    // Feeds the least significant byte first, so the check does not depend on the host's byte
    // order.
    for (int i = 0; i < 8; ++i) Byte(static_cast<uint8_t>(value >> (8 * i)));
    return *this;
  }
  RowCheck& Add(const DigestBytes& bytes) {
    for (const uint8_t b : bytes) Byte(b);
    return *this;
  }
  int64_t Value() const { return hash_; }

 private:
  void Byte(uint8_t b) { hash_ = (hash_ ^ b) * 16777619u; }
  uint32_t hash_ = 2166136261u;
};

}  // namespace

int64_t ContentCheck(const DigestBytes& digest, const ContentFacts& facts) {
  return RowCheck().Add(digest).Add(facts.size).Add(facts.prefix).Value();
}

int64_t StampCheck(const FileIdentity& file, const DigestBytes& digest) {
  return RowCheck()
      .Add(file.device)
      .Add(file.inode)
      .Add(file.size)
      .Add(static_cast<uint64_t>(file.modifiedNs))
      .Add(static_cast<uint64_t>(file.statusChangedNs))
      .Add(digest)
      .Value();
}

}  // namespace morvalin
