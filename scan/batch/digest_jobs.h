// Digesting many files on worker threads. A job list hands out files and
// takes their digests; the workers below pull from it until it runs dry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>

#include "platform/env.h"
#include "platform/file_identity.h"

namespace morvalin {

// Where a file's outcome came from.
enum class DigestSource {
  ReadInFull,      // its bytes, read in this run
  FromCache,       // a digest kept from an earlier full read of the unchanged file
  PassedBySize,    // no listed content has its size: no duplicate, nothing read
  PassedByPrefix,  // no listed content has its size and first bytes: no duplicate
};

class ReadShortcuts;

// What digesting one file gave.
struct FileDigest {
  // 32 lowercase hexadecimal characters; empty when the file was passed
  // over, which makes it no duplicate.
  std::string digest;
  // The file that was read, as it was when opened.
  FileIdentity identity;
  // Its size or modification time changed while it was read: the digest
  // may not be that of any one content it had.
  bool changedWhileRead = false;
  // Read in full: the bytes the digest was taken over. Not the size the
  // file reports, which some files (of /proc, of FUSE) do not keep to.
  uint64_t length = 0;
  DigestSource source = DigestSource::ReadInFull;
  // Read in full for a run that keeps the content index: the prefix value
  // of the file's first bytes (PrefixValueOf).
  std::optional<uint64_t> prefix;

  bool PassedOver() const {
    return source == DigestSource::PassedBySize || source == DigestSource::PassedByPrefix;
  }
};

// Thread-safe: every member may be called from several workers at once.
class DigestJobs {
 public:
  virtual ~DigestJobs() = default;

  // The next file to digest. False when none is left or the command stops.
  // May wait for room ahead of the command, but not when `holding`: the
  // caller still holds files whose digest only it can bring to an end (the
  // file the command waits for may be one of them).
  virtual bool Take(size_t& index, std::string& path, bool holding) = 0;
  // Whether Take, asked now without `holding`, may wait for room ahead. As
  // room only grows while nobody takes, a lone taker may rely on a false
  // answer for its next Take; one that others wait on tells them first.
  virtual bool TakeMayWait() { return true; }
  // The file's digest, with the identity of the file that was read.
  virtual void Finish(size_t index, FileDigest result) = 0;
  // The file could not be digested (EFOpenError, EReadError, ECancelled).
  virtual void Fail(size_t index, std::exception_ptr error) = 0;
  // Asked before every read request: false when the command was cancelled,
  // so the worker gives up the file at once.
  virtual bool MayRead() = 0;
  // Bytes just read, for progress.
  virtual void BytesRead(size_t count) = 0;
  // What the workers may leave unread, asked once each file is open;
  // nothing: every file is read in full.
  virtual ReadShortcuts* Shortcuts() { return nullptr; }
  // Whether the look before reading read the first bytes of file `index`
  // and found them to match: its reader reads it in full at once.
  virtual bool FirstBytesMatched(size_t index) const {
    (void)index;
    return false;
  }
};

// The outcome of a file passed over without its digest.
FileDigest PassedOverResult(const ReadableFile& file, DigestSource source);

// One file at a time through the digest engine (TIdHashMessageDigest5), in
// the engine's own large reads, asking MayRead before each one; files are
// opened through `env`. Runs until `jobs` has no more files. Never throws:
// each file's error goes to Fail. What every reading order falls back to
// where lanes cannot run (see DigestsOneAtATime).
void DigestJobsOneAtATime(DigestJobs& jobs, Env& env = Env::Default());

}  // namespace morvalin
