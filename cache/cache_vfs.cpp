/*
 * Puts a named SQLite VFS over another one and passes every call on to it. File methods are
 * offered at version 1, so SQLite asks for no shared memory or mapped pages. Each open file that
 * SQLite allocates starts with the layer's File record, and the lower VFS's file follows at an
 * aligned offset. Open fills that record and opens the lower file in place. Reads, writes,
 * truncates, syncs and locks go through the layer's virtual methods, so a derived layer can step
 * in; every other call goes straight below.
 */
#include "cache/cache_vfs.h"

#include <cstddef>
#include <utility>

namespace morvalin {

namespace {

using File = VfsLayer::File;

// This holds because SQLite passes back the szOsFile bytes it allocated, and they begin with the
// File record, whose first member is base.
File& Of(sqlite3_file* file) { return *reinterpret_cast<File*>(file); }
sqlite3_file* Below(sqlite3_file* file) { return Of(file).below; }

// Version 1 of the file methods: SQLite then asks for no shared memory
// (xShmMap) and no mapped pages (xFetch).
const sqlite3_io_methods kFileMethods = {
    1,
    [](sqlite3_file* file) {
      sqlite3_file* below = Below(file);
      // The lower file's pMethods stays null when it never opened, so there is nothing to close.
      // Clearing it afterwards keeps a repeated close from reaching the lower file twice.
      const int rc = below->pMethods != nullptr ? below->pMethods->xClose(below) : SQLITE_OK;
      below->pMethods = nullptr;
      return rc;
    },
    [](sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
      // This goes through the layer's virtual Read so that a derived layer sees every read.
      return Of(file).layer->Read(Of(file), buffer, amount, offset);
    },
    [](sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
      return Of(file).layer->Write(Of(file), data, amount, offset);
    },
    [](sqlite3_file* file, sqlite3_int64 size) { return Of(file).layer->Truncate(Of(file), size); },
    [](sqlite3_file* file, int flags) { return Of(file).layer->Sync(Of(file), flags); },
    [](sqlite3_file* file, sqlite3_int64* size) {
      // File size, unlock, reserved-lock checks, sector size and device characteristics skip the
      // layer and go straight to the lower file.
      return Below(file)->pMethods->xFileSize(Below(file), size);
    },
    [](sqlite3_file* file, int level) { return Of(file).layer->Lock(Of(file), level); },
    [](sqlite3_file* file, int level) {
      return Below(file)->pMethods->xUnlock(Below(file), level);
    },
    [](sqlite3_file* file, int* reserved) {
      return Below(file)->pMethods->xCheckReservedLock(Below(file), reserved);
    },
    [](sqlite3_file* file, int op, void* argument) {
      // No mapping is ever asked for; a size given anyway is refused here
      // rather than passed to a layer that would map.
      if (op == SQLITE_FCNTL_MMAP_SIZE) {
        *static_cast<sqlite3_int64*>(argument) = 0;
        // The mapping size is reported as zero and the call succeeds without reaching the lower
        // file.
        return SQLITE_OK;
      }
      return Below(file)->pMethods->xFileControl(Below(file), op, argument);
    },
    [](sqlite3_file* file) { return Below(file)->pMethods->xSectorSize(Below(file)); },
    [](sqlite3_file* file) { return Below(file)->pMethods->xDeviceCharacteristics(Below(file)); },
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// The constructor sets pAppData to the lower VFS.
sqlite3_vfs* BelowVfs(sqlite3_vfs* vfs) { return static_cast<sqlite3_vfs*>(vfs->pAppData); }

// The below file is kept right after the layer's own, suitably aligned.
constexpr int kFileBytes = static_cast<int>((sizeof(File) + alignof(std::max_align_t) - 1) /
                                            alignof(std::max_align_t) * alignof(std::max_align_t));

}  // namespace

// Given nullptr, sqlite3_vfs_find returns the default VFS.
VfsLayer::VfsLayer(std::string name, const char* below)
    : name_(std::move(name)), below_(sqlite3_vfs_find(below)) {
  // Open finds the layer again from the vfs pointer alone, so this is set before registering.
  registered_.layer = this;
  sqlite3_vfs& v = registered_.vfs;
  // Version 2 takes in xCurrentTimeInt64; the version-3 system-call members stay null.
  v.iVersion = 2;
  // SQLite allocates this many bytes for each open file. With a 40-byte File and 16-byte
  // alignment, the lower file starts at byte 48.
  v.szOsFile = kFileBytes + below_->szOsFile;
  v.mxPathname = below_->mxPathname;
  // SQLite keeps this pointer, so name_ must not change while the layer is registered.
  v.zName = name_.c_str();
  v.pAppData = below_;
  v.xOpen = &VfsLayer::Open;
  v.xDelete = [](sqlite3_vfs* vfs, const char* path, int syncFolder) {
    return BelowVfs(vfs)->xDelete(BelowVfs(vfs), path, syncFolder);
  };
  v.xAccess = [](sqlite3_vfs* vfs, const char* path, int flags, int* result) {
    return BelowVfs(vfs)->xAccess(BelowVfs(vfs), path, flags, result);
  };
  v.xFullPathname = [](sqlite3_vfs* vfs, const char* path, int size, char* out) {
    return BelowVfs(vfs)->xFullPathname(BelowVfs(vfs), path, size, out);
  };
  v.xDlOpen = [](sqlite3_vfs* vfs, const char* path) {
    return BelowVfs(vfs)->xDlOpen(BelowVfs(vfs), path);
  };
  v.xDlError = [](sqlite3_vfs* vfs, int size, char* out) {
    BelowVfs(vfs)->xDlError(BelowVfs(vfs), size, out);
  };
  v.xDlSym = [](sqlite3_vfs* vfs, void* handle, const char* symbol) {
    return BelowVfs(vfs)->xDlSym(BelowVfs(vfs), handle, symbol);
  };
  v.xDlClose = [](sqlite3_vfs* vfs, void* handle) {
    BelowVfs(vfs)->xDlClose(BelowVfs(vfs), handle);
  };
  v.xRandomness = [](sqlite3_vfs* vfs, int size, char* out) {
    return BelowVfs(vfs)->xRandomness(BelowVfs(vfs), size, out);
  };
  v.xSleep = [](sqlite3_vfs* vfs, int microseconds) {
    return BelowVfs(vfs)->xSleep(BelowVfs(vfs), microseconds);
  };
  v.xCurrentTime = [](sqlite3_vfs* vfs, double* now) {
    return BelowVfs(vfs)->xCurrentTime(BelowVfs(vfs), now);
  };
  v.xGetLastError = [](sqlite3_vfs* vfs, int size, char* out) {
    return BelowVfs(vfs)->xGetLastError(BelowVfs(vfs), size, out);
  };
  v.xCurrentTimeInt64 = [](sqlite3_vfs* vfs, sqlite3_int64* now) {
    return BelowVfs(vfs)->xCurrentTimeInt64(BelowVfs(vfs), now);
  };
  // The 0 registers the layer without making it the default.
  sqlite3_vfs_register(&registered_.vfs, 0);
}

VfsLayer::~VfsLayer() { sqlite3_vfs_unregister(&registered_.vfs); }

int VfsLayer::Open(sqlite3_vfs* vfs, const char* path, sqlite3_file* file, int flags,
                   int* outFlags) {
  // The cast holds because vfs is the first member of Registered, and SQLite passes the pointer
  // that was registered.
  VfsLayer* layer = reinterpret_cast<Registered*>(vfs)->layer;
  File& own = Of(file);
  // This stays null unless the open succeeds, so a failed open gets none of the layer's methods.
  own.base.pMethods = nullptr;
  own.layer = layer;
  own.below = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + kFileBytes);
  own.below->pMethods = nullptr;
  own.openFlags = flags;
  // The path pointer is kept as SQLite passed it; it is not copied.
  own.name = path;
  sqlite3_vfs* below = BelowVfs(vfs);
  const int rc = below->xOpen(below, path, own.below, flags, outFlags);
  if (rc != SQLITE_OK) {
    // The lower VFS may have set its methods even though it failed, so its file is closed here.
    if (own.below->pMethods != nullptr) own.below->pMethods->xClose(own.below);
    own.below->pMethods = nullptr;
    return rc;
  }
  own.base.pMethods = &kFileMethods;
  return SQLITE_OK;
}

int VfsLayer::Read(File& file, void* buffer, int amount, sqlite3_int64 offset) {
  return file.below->pMethods->xRead(file.below, buffer, amount, offset);
}

int VfsLayer::Write(File& file, const void* data, int amount, sqlite3_int64 offset) {
  return file.below->pMethods->xWrite(file.below, data, amount, offset);
}

int VfsLayer::Truncate(File& file, sqlite3_int64 size) {
  return file.below->pMethods->xTruncate(file.below, size);
}

int VfsLayer::Sync(File& file, int flags) { return file.below->pMethods->xSync(file.below, flags); }

int VfsLayer::Lock(File& file, int level) { return file.below->pMethods->xLock(file.below, level); }

// The pointer from Name stays valid because the layer is never deleted.
const char* CacheVfsName() {
  // Registered once and kept for the process: connections may outlive any
  // object that would own it.
  static VfsLayer* const layer = new VfsLayer("morvalin-cache", nullptr);
  return layer->Name();
}

}  // namespace morvalin
