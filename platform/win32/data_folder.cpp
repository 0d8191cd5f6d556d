#include "platform/data_folder.h"

namespace morvalin {

// The Windows program is a portable copy: its lists stay beside it.
DataFolders LocateDataFolders(const std::string& appPath) { return {appPath, appPath, false}; }

void PrepareDataFolder(const DataFolders& /*folders*/) {}

}  // namespace morvalin
