#include "commands/duplicate_scan.h"

#include "commands/command_steps.h"
#include "commands/recycle_bin.h"
#include "commands/texts.h"
#include "store/line_lookup.h"

namespace morvalin {

void ScanForDuplicates(FrontEnd& ui, const std::string& appPath, ScanMode mode) {
  CommandMonitor& monitor = ui.Monitor();
  monitor.Reset();
  const auto folder = ui.ChooseFolder(appPath);
  if (!folder) return;

  const TStringList files = SearchTextures(ui, *folder);
  // The search comes first: a missing hash list is reported after it, before
  // any file is read.
  TStringList hashes;
  hashes.LoadFromFile(appPath + kHashListFileName);
  const LineLookup lookup(hashes);

  TStringList duplicates;
  {
    DigestPipeline digests(files, monitor, DigestOptionsFor(ui, *folder));
    for (int i = 0; i < files.Count(); ++i) {
      const std::string digest = digests.Next();
      if (!lookup.Contains(digest)) continue;
      duplicates.Add(files[i]);
      // The result is not looked at: a file the trash refused is still listed.
      if (mode == ScanMode::Move) MoveToRecycleBin(files[i]);
    }
  }
  monitor.Start(CommandPhase::Writing);
  duplicates.Sort();
  monitor.ThrowIfCancelled();
  duplicates.SaveToFile(appPath + kReportFileName);
  ui.ShowNotice(kReportDoneNotice);
}

}  // namespace morvalin
