// Where the program keeps what only speeds a later run up.
#pragma once

#include <string>

namespace morvalin {

// The user's cache folder for this program, without a trailing separator:
// $XDG_CACHE_HOME/morvalin, by default ~/.cache/morvalin; on Windows
// %LOCALAPPDATA%\Morvalin. Empty where there is none (no home folder).
std::string LocateCacheFolder();

// Creates `folder` and the folders above it that are missing, each private
// to the user (mode 0700; on Windows the rights of the folder above). The
// reason when it cannot, or when the folder is not the user's to use (on
// POSIX): a link anywhere on its path (links are not followed to the
// cache), a folder owned by another user (root given another user's home,
// as `sudo -E` does, would leave that user files of root's), or a missing
// folder to be made inside another user's. Empty on success.
std::string PrepareCacheFolder(const std::string& folder);

// Why the cache file at `path` is not to be opened (a link, not a plain
// file, another user's), empty when it may be or is missing.
std::string CheckCacheFile(const std::string& path);

// The name of the file system `folder` is on when it is shared over a
// network or served by a user-space program (NFS, SMB, FUSE, ...), whose
// locks and syncs the cache cannot rely on; empty for a local one.
std::string NonLocalFileSystemOf(const std::string& folder);

// Renames a file of the cache folder over `to`, or removes one, as the
// cache sets a damaged file aside. 0, or the system's error code.
int RenameCacheFile(const std::string& from, const std::string& to);
int RemoveCacheFile(const std::string& path);

}  // namespace morvalin
