// The cache kept between runs in the user's cache folder: facts about
// contents by digest, and digests by file identity. Only ever an
// accelerator: whatever goes wrong with it (missing, damaged, locked,
// read-only, full) leaves a cache that knows nothing and keeps nothing, and
// says once why, so the command reads every file as it would without it.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cache/busy_wait.h"
#include "cache/cache_settings.h"
#include "cache/cache_writer.h"
#include "cache/content_facts.h"
#include "cache/inode_index.h"
#include "platform/file_identity.h"

struct sqlite3;
struct sqlite3_stmt;

namespace morvalin {

class CacheDatabase {
 public:
  static constexpr const char* kFileName = "cache.sqlite";
  // What a damaged cache file is renamed to before a new one is started.
  static constexpr const char* kDamagedName = "cache.sqlite.damaged";
  // How long after a file's last status change its digest may be kept: a
  // file changed again within the timestamps' resolution of a recorded time
  // would otherwise look unchanged.
  static constexpr int64_t kRacyNs = 2'000'000'000;

  // Opens the cache in `folder`, creating the folder (mode 0700) and the
  // file when missing. Never throws.
  explicit CacheDatabase(const std::string& folder, CacheSettings settings = {});
  ~CacheDatabase();
  CacheDatabase(const CacheDatabase&) = delete;
  CacheDatabase& operator=(const CacheDatabase&) = delete;

  // False once the cache cannot be used any more in this run: lookups then
  // find nothing and records are dropped.
  bool Usable() const;
  // The first reason the cache could not be used (fully), for the user;
  // empty while all is well.
  std::string Problem() const;

  // Whether the cache held any file's digest when it was opened: with none,
  // no file's digest can come from it.
  bool HoldsFileDigests() const { return holdsFileDigests_; }

  // The cache's wall clock (CacheSettings::now), in nanoseconds since 1970.
  int64_t Now() const;

  // Reads now what the cache holds of the files on `device`, which the
  // first lookup there would read.
  void PreloadStampsOf(uint64_t device);
  // Begins the command's reading of the file on the calling thread, if it
  // has not begun: lookups from other threads then take no lock of the
  // file and open nothing of it themselves.
  void BeginLookups();

  std::optional<ContentFacts> FindContent(std::string_view digest);
  // The digest recorded for a file whose five identity values all equal
  // those of `file`. The caller passes values taken from the open file, on
  // a file system whose values can be trusted (StatValuesTellContent). A
  // thread with a table of open files of its own, which never calls SQLite,
  // is answered from the stamps held alone: nothing where they do not tell.
  std::optional<std::string> FindDigest(const FileIdentity& file);

  // A lookup in flight for as long as it lives; FindContent and FindDigest
  // are one each, and a caller may make one of a longer step. Counted in
  // the builds that check the thread rules: StartCommit may not begin while
  // one is in flight.
  class Lookup {
   public:
    explicit Lookup(CacheDatabase& cache);
    ~Lookup();
    Lookup(const Lookup&) = delete;
    Lookup& operator=(const Lookup&) = delete;

   private:
    CacheDatabase& cache_;
  };

  // Kept until Commit. `digest` is 32 hexadecimal characters.
  void RecordContent(std::string_view digest, const ContentFacts& facts);
  // Not kept when the file changed less than kRacyNs before now.
  void RecordDigest(const FileIdentity& file, std::string_view digest);

  // Writes what was recorded and met in one transaction and drops what was
  // not met for keepDays. False (with Problem set) when it could not.
  bool Commit();
  // Commit in two halves, so that the command goes on with other work
  // while the writer's thread writes: no lookup may be in flight when
  // StartCommit begins, nor run from then on (debug builds check the
  // first). FinishCommitAndClose then lets go of the file; nothing is found or
  // recorded afterwards.
  void StartCommit();
  bool FinishCommitAndClose();
  bool CommitAndClose();

 private:
  // A stamp as read, by inode, with its check. `metNow` is set by the
  // lookup that finds an entry last met before today.
  struct KnownStamp {
    FileIdentity file;
    DigestBytes digest{};
    int64_t met = 0;
    int64_t check = 0;
    bool digestRead = false;
    mutable std::atomic<bool> metNow{false};

    KnownStamp() = default;
    // Moved only while a device's stamps are read, before any look-up.
    KnownStamp(KnownStamp&& other) noexcept
        : file(other.file),
          digest(other.digest),
          met(other.met),
          check(other.check),
          digestRead(other.digestRead),
          metNow(other.metNow.load(std::memory_order_relaxed)) {}
    KnownStamp(const KnownStamp&) = delete;
    KnownStamp& operator=(const KnownStamp&) = delete;
    KnownStamp& operator=(KnownStamp&&) = delete;
    ~KnownStamp() = default;
    // Whether the row is as it was written. Asked of the one looked up,
    // not of each row read: a device's stamps are many.
    bool Intact() const;
  };
  // The stamps of one device, read at once and not changed afterwards, so
  // the reading threads look them up without a lock; `complete` false when
  // the device had too many to hold, and each file is asked for on its own.
  struct DeviceStamps {
    // The stamps whose inode numbers (as stored: signed) run from `from`
    // to the next part's.
    struct Part {
      int64_t from = INT64_MIN;
      std::vector<KnownStamp> stamps;
      InodeIndex byInode;  // over `stamps`
    };
    uint64_t device = 0;
    std::vector<Part> parts;  // by `from`
    bool complete = false;
    mutable std::atomic<int64_t> metCount{0};

    const KnownStamp* Find(uint64_t inode) const;
  };
  // What one query read of a device's stamps.
  struct StampRange;
  // Devices whose stamps are held; a run meets one or two.
  static constexpr size_t kDevicesHeld = 8;

  // Debug builds stop here on a thread that took a table of open files of
  // its own: every way into SQLite passes through one of these checks.
  static void CheckMayCallSqlite();
  // cache_database.cpp: opening, setting up, versions, setting aside,
  // failures, recording and committing.
  void Open(const std::string& folder);
  const char* Vfs() const;
  bool Setup();
  bool ReadState(int64_t& version, int64_t& application, int64_t& tables);
  bool Prepare();
  // True unless the stamp table is known to be empty.
  bool AnyStamp();
  void Close();
  // Renames the file out of the way; false (said in Problem) when it could
  // not be.
  bool SetAside();
  // Notes why the cache stops being used (the first reason wins) from
  // SQLite's result code.
  void Fail(int code, const char* during);
  void Fail(int code, const char* during, int systemError);
  void FailWith(std::string reason);
  int64_t Today() const;
  bool WaitForCommit();
  // The command's lookups share one read transaction: each statement of
  // its own would take and drop the file's locks every time.
  bool BeginReading();
  void EndReading();

  // held_stamps.cpp: the stamps of a device held for the run, and the
  // lookups of single files.
  int PrepareStampQueries();
  // Finalises the stamp queries and lets go of the stamps held.
  void DropStamps();
  // The stamps held for `device`, without a lock; nothing when not read yet.
  const DeviceStamps* HeldStamps(uint64_t device) const;
  // Reads them, under the lock; nothing when they cannot be held.
  // `parallel`: parts of a large set read at once on connections of their
  // own, from threads that share the caller's table of open files.
  const DeviceStamps* StampsOf(uint64_t device, bool parallel = false);
  // The device's stamps as stored at the two ends; false when it has none.
  bool StoredInodeEnds(uint64_t device, int64_t& first, int64_t& last);
  // Reads `range` on a connection of its own; false when that could not be
  // had (the range is read again on the command's connection).
  bool ReadOnOwnConnection(uint64_t device, StampRange& range, std::atomic<int64_t>& total) const;
  static void ReadStampRange(sqlite3_stmt* query, uint64_t device, StampRange& range,
                             std::atomic<int64_t>& total);
  // Asks for one file's stamp, under the lock, and judges it.
  std::optional<std::string> QueryDigest(const FileIdentity& file);
  bool QueryStamp(const FileIdentity& file, KnownStamp& found);
  static void ReadStamp(sqlite3_stmt* statement, int first, KnownStamp& stamp);
  std::vector<FileId> TakeMetStamps();

  CacheSettings settings_;
  // The command's connection's waits for other instances.
  BusyWait waiting_{settings_};
  std::string path_;
  mutable std::mutex mutex_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* findContent_ = nullptr;
  sqlite3_stmt* findStamp_ = nullptr;
  sqlite3_stmt* deviceStamps_ = nullptr;
  sqlite3_stmt* inodeEnds_ = nullptr;
  // Held stamps: filled under the lock, published through heldCount_.
  std::array<std::unique_ptr<DeviceStamps>, kDevicesHeld> held_;
  std::atomic<size_t> heldCount_{0};
  std::atomic<bool> usable_{false};
  int64_t today_ = 0;
  // Writes beside the run; none when the file cannot be written.
  std::unique_ptr<CacheWriter> writer_;
  bool committing_ = false;
  bool damaged_ = false;
  bool holdsFileDigests_ = false;
  // The last failure was another instance holding the file.
  bool busy_ = false;
  bool reading_ = false;
  std::string problem_;
  std::vector<DigestBytes> metContents_;
  std::vector<FileId> metStamps_;
  // Lookups in flight, where the thread rules are checked.
  std::atomic<int> lookupsInFlight_{0};
};

}  // namespace morvalin
