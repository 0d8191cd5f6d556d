#include "commands/make_hash_list.h"

#include "commands/texts.h"
#include "scan/find_files.h"
#include "scan/get_file_hash.h"
#include "store/string_list.h"

namespace morvalin {

void MakeNewHashList(FrontEnd& ui, const std::string& appPath) {
  const auto folder = ui.ChooseFolder(appPath);
  if (!folder) return;

  TStringList list;
  FindFiles(list, *folder, kTextureMask);
  // Each path is replaced by its digest; a file that cannot be read stops the
  // command here, before the old hash list is touched.
  for (int i = 0; i < list.Count(); ++i) list.Put(i, GetFileHash(list[i]));
  SortUnique(list);
  list.SaveToFile(appPath + kHashListFileName);
  ui.SetStatusText(RecordCountStatusText(list.Count()));
  ui.ShowNotice(kHashListDoneNotice);
}

}  // namespace morvalin
