// The cache file's layout, and the check kept in each row, shared by the
// lookups and the writer.
#pragma once

#include <cstdint>

#include "cache/content_facts.h"
#include "platform/file_identity.h"

namespace morvalin {

// Raised whenever what a row means changes (2: prefix values are a fast hash
// of the first bytes; 3: a content's size is the length read, where 2 took
// the size a file reported); a file of another version is set aside.
inline constexpr int kSchemaVersion = 3;
// "MRVC": marks the file as ours, so a stranger's database left under our
// name is set aside rather than written into.
inline constexpr int kApplicationId = 0x4D525643;

// The columns of the two tables; the writer's staging tables have the very
// same, so that their rows move across whole.
inline constexpr const char* kContentColumns =
    "(digest BLOB PRIMARY KEY NOT NULL, size INTEGER NOT NULL,"
    " prefix INTEGER NOT NULL, met INTEGER NOT NULL, checked INTEGER NOT NULL) WITHOUT ROWID";
inline constexpr const char* kStampColumns =
    "(device INTEGER NOT NULL, inode INTEGER NOT NULL, size INTEGER NOT NULL,"
    " modified INTEGER NOT NULL, changed INTEGER NOT NULL, digest BLOB NOT NULL,"
    " met INTEGER NOT NULL, checked INTEGER NOT NULL, PRIMARY KEY(device, inode)) WITHOUT ROWID";

struct ContentRow {
  DigestBytes digest;
  ContentFacts facts;
};

struct StampRow {
  FileIdentity file;
  DigestBytes digest;
};

// Check values over a row's fields. SQLite notices a damaged page
// structure, not a changed byte inside a row; a row whose check does not
// match counts as damage, so such a byte cannot turn into a wrong digest.
int64_t ContentCheck(const DigestBytes& digest, const ContentFacts& facts);
int64_t StampCheck(const FileIdentity& file, const DigestBytes& digest);

// SQLite keeps signed 64-bit integers; device and inode numbers are kept
// as their bits.
inline int64_t Signed(uint64_t value) { return static_cast<int64_t>(value); }

}  // namespace morvalin
