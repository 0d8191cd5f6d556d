#pragma once

#include <string>

#include "commands/digest_settings.h"
#include "commands/front_end.h"
#include "platform/env.h"

namespace morvalin {

enum class ScanMode { Test, Move };

// "Test run" / "Move all dups to recycle bin": reports (and in move mode
// trashes) every texture below `chosenFolder` (as the folder choice returns
// it) whose digest is in the hash list. The hash list and the report are
// kept in `listsFolder`, which ends in the separator.
// A move run trashes a duplicate only when it lies inside the chosen folder
// and is still the file that was read; every duplicate that stays is
// counted and shown in a warning after the notice.
void ScanForDuplicates(FrontEnd& ui, const std::string& chosenFolder,
                       const std::string& listsFolder, ScanMode mode,
                       const DigestSettings& digest = {}, Env& env = Env::Default());

}  // namespace morvalin
