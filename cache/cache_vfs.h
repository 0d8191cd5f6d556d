// The file layer the cache reaches its files through: SQLite's own for the
// system, less everything that maps a file into memory. A mapped file turns
// a failing or full disk, or a file cut short by another program, into a
// signal that ends the process; read and written through calls, the same
// faults are error codes the cache answers by not being used. Without the
// shared-memory index a write-ahead log cannot be shared, so the cache
// keeps a rollback journal, which two instances share through locks.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>

namespace morvalin {

// A VFS registered under a name of its own that passes every call on to the
// VFS below it, with no shared memory and no mapping. A test derives from
// it to make chosen reads, writes or syncs fail (the base forwards them).
class VfsLayer {
 public:
  // One open file of the layer, as SQLite holds it.
  struct File {
    sqlite3_file base;
    VfsLayer* layer;
    sqlite3_file* below;
    int openFlags;  // SQLITE_OPEN_MAIN_DB, SQLITE_OPEN_MAIN_JOURNAL, ...
    const char* name;
  };

  // Registers the layer as `name` over the VFS named `below` (nullptr: the
  // system's default), not as the default.
  VfsLayer(std::string name, const char* below);
  virtual ~VfsLayer();
  VfsLayer(const VfsLayer&) = delete;
  VfsLayer& operator=(const VfsLayer&) = delete;

  const char* Name() const { return name_.c_str(); }

  virtual int Read(File& file, void* buffer, int amount, sqlite3_int64 offset);
  virtual int Write(File& file, const void* data, int amount, sqlite3_int64 offset);
  virtual int Truncate(File& file, sqlite3_int64 size);
  virtual int Sync(File& file, int flags);
  virtual int Lock(File& file, int level);

 private:
  static int Open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags);

  // SQLite's view of the layer, followed by the way back to it.
  struct Registered {
    sqlite3_vfs vfs;
    VfsLayer* layer;
  };

  std::string name_;
  sqlite3_vfs* below_;
  Registered registered_{};
};

// The cache's own layer over the system's VFS, registered on first use.
const char* CacheVfsName();

}  // namespace morvalin
