#include "commands/command_steps.h"

#include "commands/texts.h"
#include "scan/find_files.h"

namespace morvalin {

TStringList SearchTextures(FrontEnd& ui, const std::string& folder, CommandShortfalls& /*shortfalls*/) {
  ui.Monitor().Start(CommandPhase::Searching);
  TStringList files;
  CommandMonitor& monitor = ui.Monitor();
  FindFiles(files, folder, kTextureMask, [&] {
    monitor.FolderSearched(static_cast<uint64_t>(files.Count()));
    monitor.ThrowIfCancelled();
  });
  return files;
}

PipelineOptions DigestOptionsFor(const FrontEnd& ui, const std::string& folder) {
  PipelineOptions options;
  options.workers = ui.digestWorkers != 0 ? ui.digestWorkers : DefaultDigestWorkers(folder);
  return options;
}

}  // namespace morvalin
