#pragma once

#include <string>

#include "commands/digest_settings.h"
#include "commands/front_end.h"
#include "platform/env.h"

namespace morvalin {

// "Make new hash list": digests every texture below `chosenFolder` (as the
// folder choice returns it) and saves the distinct digests as
// `listsFolder` + HashList.db (`listsFolder` ends in the separator).
void MakeNewHashList(FrontEnd& ui, const std::string& chosenFolder, const std::string& listsFolder,
                     const DigestSettings& digest = {}, Env& env = Env::Default());

}  // namespace morvalin
