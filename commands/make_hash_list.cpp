#include "commands/make_hash_list.h"

#include "commands/command_steps.h"
#include "commands/texts.h"

namespace morvalin {

void MakeNewHashList(FrontEnd& ui, const std::string& appPath) {
  CommandMonitor& monitor = ui.Monitor();
  monitor.Reset();
  const auto folder = ui.ChooseFolder(appPath);
  if (!folder) return;

  CommandShortfalls shortfalls;
  TStringList list = SearchTextures(ui, *folder, shortfalls);
  {
    // Each path is replaced by its digest; a file that cannot be read stops
    // the command here, before the old hash list is touched.
    DigestPipeline digests(list, monitor, DigestOptionsFor(ui, *folder));
    for (int i = 0; i < list.Count(); ++i) list.Put(i, digests.Next());
  }
  monitor.Start(CommandPhase::Writing);
  SortUnique(list);
  monitor.ThrowIfCancelled();
  list.SaveToFile(appPath + kHashListFileName);
  ui.SetStatusText(RecordCountStatusText(list.Count()));
  ShowNoticeAndShortfalls(ui, kHashListDoneNotice, shortfalls);
}

}  // namespace morvalin
