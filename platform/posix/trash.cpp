#include "platform/trash.h"

#include <gio/gio.h>
#include <sys/stat.h>

namespace morvalin {

bool FileExistsFollowingLinks(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

TrashResult MoveToTrash(const std::string& path) {
  // GIO takes the path as bytes, so a name that is not valid UTF-8 is
  // trashed and restorable like any other.
  GFile* file = g_file_new_for_path(path.c_str());
  GError* error = nullptr;
  TrashResult result;
  result.moved = g_file_trash(file, nullptr, &error) != FALSE;
  if (!result.moved) {
    result.reason =
        error != nullptr && error->message != nullptr ? error->message : "the trash refused it";
  }
  if (error != nullptr) g_error_free(error);
  g_object_unref(file);
  return result;
}

}  // namespace morvalin
