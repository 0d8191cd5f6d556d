// The folder a hash list was made from, kept in a small file beside it. The
// hash list itself holds digests only; this record lets a move run keep the
// textures the list was made from, which would otherwise all be duplicates.
// A list without the record (made elsewhere, by hand, by an older version)
// gets no such guard.
#pragma once

#include <string>
#include <vector>

#include "platform/env.h"
#include "platform/file_identity.h"

namespace morvalin {

inline constexpr const char* kHashListSourceFileName = "HashList.source";

struct HashListSource {
  std::string folder;  // as the folder choice returned it
  FileId id;           // the folder it named when the list was made
  bool operator==(const HashListSource&) const = default;
};

// Replaces `listsFolder` + HashList.source whole (`listsFolder` ends in the
// separator) with `sources`: EFCreateError or EWriteError when it cannot be.
// It names more than one folder only while a new list replaces an old one,
// so that a run stopped between the two files guards both.
void SaveHashListSources(const std::string& listsFolder, const std::vector<HashListSource>& sources,
                         Env& env);

// The folders the record beside the hash list names; none when there is no
// record. A record that is there but cannot be read, or is damaged, raises
// an Exception: it is not taken for a missing one, which would lift the
// guard.
std::vector<HashListSource> LoadHashListSources(const std::string& listsFolder, Env& env);

// The folders whose files are the list's originals, as this run finds them:
// each recorded folder by its identity, wherever it is now, and whatever
// folder its recorded path names now, when that is another.
struct OriginalsGuard {
  std::vector<HashListSource> sources;
  std::vector<FileId> folders;

  bool Active() const { return !sources.empty(); }
  // The folder the messages name: the one the list was made from.
  const std::string& Folder() const { return sources.back().folder; }
  // Whether `path` (links followed) lies inside one of the folders: Inside,
  // Outside, or Unknown with `error`.
  Placement Place(Env& env, const std::string& path, std::string& error) const;
  // Whether the folder `id` is one of them.
  bool IsOneOf(const FileId& id) const;
};

OriginalsGuard GuardOriginals(const std::string& listsFolder, Env& env);

}  // namespace morvalin
