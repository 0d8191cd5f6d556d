// Where the program keeps its two lists, HashList.db and DeleteTextures.txt.
#pragma once

#include <string>

namespace morvalin {

struct DataFolders {
  // The folder of both lists, ending in the separator.
  std::string lists;
  // Where the folder chooser opens.
  std::string chooserStart;
  // True when `lists` is the user's own data folder, which may not exist yet.
  bool userData = false;
};

// A copy that lives in a folder this process may write (`appPath`, the
// program folder) keeps its lists beside itself and opens the chooser there.
// An installed copy, whose folder it may not write, keeps them in the user's
// data folder (on Linux $XDG_DATA_HOME/morvalin/, by default
// ~/.local/share/morvalin/) and opens the chooser in the home folder.
// The Windows program always keeps them beside itself.
DataFolders LocateDataFolders(const std::string& appPath);

// Creates the user's data folder, with the folders above it, when `folders`
// points there and it is missing. Throws Exception when it cannot.
void PrepareDataFolder(const DataFolders& folders);

}  // namespace morvalin
