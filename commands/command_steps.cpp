/*
 * Shared steps of the commands. SearchTextures lists every texture below a folder, feeding search
 * progress to the front end's monitor and recording passed-over folders in the shortfalls.
 * UserDigestSettings turns the cache on at the user's cache folder. DigestOptionsFor builds the
 * pipeline options, taking the read order from the disk kind in the settings or, when none is
 * given, from asking env about the folder.
 */
#include "commands/command_steps.h"

#include "commands/texts.h"
#include "platform/cache_folder.h"
#include "scan/search/find_files.h"

namespace morvalin {

TStringList SearchTextures(FrontEnd& ui, const std::string& folder, CommandShortfalls& shortfalls,
                           Env& env) {
  ui.Monitor().Start(CommandPhase::Searching);
  TStringList files;
  CommandMonitor& monitor = ui.Monitor();
  SearchOptions options;
  // After each folder, the monitor gets the running file count and a cancel gets its chance to
  // stop the search.
  options.afterEachFolder = [&] {
    monitor.FolderSearched(static_cast<uint64_t>(files.Count()));
    monitor.ThrowIfCancelled();
  };
  options.beforeEachStep = [&] { monitor.ThrowIfCancelled(); };
  SearchReport report;
  options.report = &report;
  options.env = &env;
  options.listAhead = true;
  FindFiles(files, folder, kTextureMask, options);
  Shortfall& passedOver = shortfalls.passedOverFolders;
  passedOver.count = static_cast<int64_t>(report.foldersPassedOver);
  passedOver.first = report.firstPassedOver;
  passedOver.firstReason = report.firstReason;
  return files;
}

DigestSettings UserDigestSettings() {
  DigestSettings settings;
  settings.cacheFolder = LocateCacheFolder();
  return settings;
}

PipelineOptions DigestOptionsFor(const DigestSettings& settings, const std::string& folder,
                                 const TStringList& files, Env& env, ReadShortcuts* shortcuts) {
  PipelineOptions options;
  options.shortcuts = shortcuts;
  options.workers = settings.workers;
  if (settings.kernel) options.kernel = *settings.kernel;
  if (settings.disk) {
    options.order = ReadOrderFor(*settings.disk);
  } else {
    const DiskKind kind = env.DiskKindOf(folder);
    options.order = ReadOrderFor(kind, files, env);
    // Probes order the reads only when the system reports a rotational disk; a disk kind given in
    // the settings never does.
    options.orderByProbes = kind == DiskKind::Rotational;
  }
  return options;
}

}  // namespace morvalin
