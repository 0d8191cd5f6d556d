// Steps the commands share.
#pragma once

#include <string>

#include "commands/digest_settings.h"
#include "commands/front_end.h"
#include "commands/shortfalls.h"
#include "scan/batch/digest_pipeline.h"
#include "scan/search/find_files.h"
#include "store/string_list.h"

namespace morvalin {

// The full path of every texture below `folder`, in search order, with the
// search's progress on the front end's monitor. Folders the search passes
// over go to `shortfalls.passedOverFolders`.
TStringList SearchTextures(FrontEnd& ui, const std::string& folder, CommandShortfalls& shortfalls,
                           Env& env);

// Pipeline settings for the files of a tree below `folder`, the disk asked
// through `env`, leaving unread what `shortcuts` allow (nothing when null).
PipelineOptions DigestOptionsFor(const DigestSettings& settings, const std::string& folder,
                                 const TStringList& files, Env& env,
                                 ReadShortcuts* shortcuts = nullptr);

}  // namespace morvalin
