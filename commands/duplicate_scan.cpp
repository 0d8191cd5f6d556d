#include "commands/duplicate_scan.h"

#include "commands/recycle_bin.h"
#include "commands/texts.h"
#include "scan/find_files.h"
#include "scan/get_file_hash.h"
#include "store/string_list.h"

namespace morvalin {

void ScanForDuplicates(FrontEnd& ui, const std::string& appPath, ScanMode mode) {
  const auto folder = ui.ChooseFolder(appPath);
  if (!folder) return;

  TStringList files;
  FindFiles(files, *folder, kTextureMask);
  // The search comes first: a missing hash list is reported after it, before
  // any file is read.
  TStringList hashes;
  hashes.LoadFromFile(appPath + kHashListFileName);

  TStringList duplicates;
  for (int i = 0; i < files.Count(); ++i) {
    const std::string& path = files[i];
    if (hashes.IndexOf(GetFileHash(path)) < 0) continue;
    duplicates.Add(path);
    // The result is not looked at: a file the trash refused is still listed.
    if (mode == ScanMode::Move) MoveToRecycleBin(path);
  }
  duplicates.Sort();
  duplicates.SaveToFile(appPath + kReportFileName);
  ui.ShowNotice(kReportDoneNotice);
}

}  // namespace morvalin
